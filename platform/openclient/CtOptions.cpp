// Server options of a connection (ct_options): switches, numbers and the
// table names of CS_OPT_IDENTITYON / CS_OPT_IDENTITYOFF, set, read and
// cleared per open connection. A login starts from the defaults; the
// command layer reads the values in effect through oc::OptionValue.
//
// Relies on CtConnectionInt.h.
#include "CtConnectionInt.h"
#include "libct.h"

namespace {

using oc::Msg;
using oc::ReportConnection;

// Switch options take 0 or 1, Number options a range, and Table options a table name as text.
enum class OptKind { Switch, Number, Table };

struct OptionRule {
  CS_INT id;
  OptKind kind;
  // Switch rules also use 0 and 1 here; Table rules leave both at zero, and OptionSet never reads
  // them for that kind.
  CS_INT low, high;  // Number: the values taken
  // This is the value a connection sees until an option is set, and again after CS_CLEAR.
  CS_INT initial;
};

// Each option id appears once. An id not listed is refused by ct_options and has no default.
constexpr OptionRule kOptions[] = {
    {CS_OPT_ANSINULL, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_ANSIPERM, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_ARITHABORT, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_ARITHIGNORE, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_CHAINXACTS, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_CURCLOSEONXACT, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_FIPSFLAG, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_FORCEPLAN, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_FORMATONLY, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_NOCOUNT, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_NOEXEC, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_PARSEONLY, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_QUOTED_IDENT, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_SHOWPLAN, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_STATS_IO, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_STATS_TIME, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_STR_RTRUNC, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_TRUNCIGNORE, OptKind::Switch, 0, 1, CS_FALSE},
    {CS_OPT_ROWCOUNT, OptKind::Number, 0, 0x7fffffff, 0},
    {CS_OPT_TEXTSIZE, OptKind::Number, 0, 0x7fffffff, 32768},
    {CS_OPT_ISOLATION, OptKind::Number, CS_OPT_LEVEL0, CS_OPT_LEVEL3, CS_OPT_LEVEL1},
    {CS_OPT_DATEFIRST, OptKind::Number, 1, 7, 7},
    {CS_OPT_DATEFORMAT, OptKind::Number, 0, 5, 0},
    {CS_OPT_IDENTITYON, OptKind::Table, 0, 0, 0},
    {CS_OPT_IDENTITYOFF, OptKind::Table, 0, 0, 0},
};

const OptionRule* FindOption(CS_INT id) {
  for (const OptionRule& r : kOptions)
    if (r.id == id) return &r;
  return nullptr;
}

CS_RETCODE OptionGet(const std::shared_ptr<oc_connection>& c, const OptionRule& rule,
                     CS_VOID* param, CS_INT paramlen, CS_INT* outlen) {
  const oc_option_value value = oc::OptionValue(c, rule.id);
  // Switch and Number options write one CS_INT and ignore paramlen; only Table text goes through
  // CopyTextOut.
  if (rule.kind != OptKind::Table) {
    *static_cast<CS_INT*>(param) = value.number;
    if (outlen) *outlen = static_cast<CS_INT>(sizeof(CS_INT));
    return CS_SUCCEED;
  }
  CS_INT length = 0;
  switch (oc::CopyTextOut(value.text, static_cast<CS_CHAR*>(param), paramlen, &length)) {
    case oc::CopyResult::Copied:
      if (outlen) *outlen = length;
      return CS_SUCCEED;
    case oc::CopyResult::TooSmall:
      if (outlen) *outlen = length;
      ReportConnection(c, Msg::BufferTooSmall, "ct_options",
                       oc::BufferTooSmallText(paramlen, length));
      return CS_FAIL;
    // param is already known to be non-null, so BadBuffer is reported as an illegal paramlen.
    case oc::CopyResult::BadBuffer: break;
  }
  ReportConnection(c, Msg::IllegalValue, "ct_options", oc::IllegalValueText(paramlen, "paramlen"));
  return CS_FAIL;
}

CS_RETCODE OptionSet(const std::shared_ptr<oc_connection>& c, const OptionRule& rule,
                     CS_VOID* param, CS_INT paramlen) {
  oc_option_value value;
  if (rule.kind == OptKind::Table) {
    // A table name must be non-empty and at most kMaxPropertyText bytes long. Any failure is
    // reported against paramlen.
    if (!oc::ReadTextArgument(static_cast<const CS_CHAR*>(param), paramlen, value.text) ||
        value.text.empty() || value.text.size() > static_cast<size_t>(kMaxPropertyText)) {
      ReportConnection(c, Msg::IllegalValue, "ct_options",
                       oc::IllegalValueText(paramlen, "paramlen"));
      return CS_FAIL;
    }
  } else {
    value.number = *static_cast<const CS_INT*>(param);
    // The range is inclusive: a CS_OPT_DATEFIRST of 7 is taken and 8 is refused.
    if (value.number < rule.low || value.number > rule.high) {
      ReportConnection(c, Msg::IllegalValue, "ct_options",
                       oc::IllegalValueText(value.number, oc::ConstantText(rule.id)));
      return CS_FAIL;
    }
  }
  std::lock_guard lock(c->mutex);
  // The set value replaces any earlier one for this option, and the lock is taken only for the
  // store.
  c->options[rule.id] = std::move(value);
  return CS_SUCCEED;
}

CS_RETCODE Options(const std::shared_ptr<oc_connection>& c, CS_INT action,
                   CS_INT option, CS_VOID* param, CS_INT paramlen, CS_INT* outlen) {
  // The checks run in order: action, option, open connection, then param. A closed connection
  // therefore fails even for a valid CS_CLEAR.
  if (action != CS_SET && action != CS_GET && action != CS_CLEAR) {
    ReportConnection(c, Msg::IllegalValue, "ct_options", oc::IllegalValueText(action, "action"));
    return CS_FAIL;
  }
  const OptionRule* rule = FindOption(option);
  if (rule == nullptr) {
    ReportConnection(c, Msg::IllegalValue, "ct_options", oc::IllegalValueText(option, "option"));
    return CS_FAIL;
  }
  bool open;
  {
    std::lock_guard lock(c->mutex);
    open = c->open;
  }
  if (!open) {
    ReportConnection(c, Msg::OutOfSequence, "ct_options",
                     "Server options need an open connection.");
    return CS_FAIL;
  }
  if (action == CS_CLEAR) {
    std::lock_guard lock(c->mutex);
    // Clearing drops the stored value, so the option reads as its default again; it needs no
    // param.
    c->options.erase(option);
    return CS_SUCCEED;
  }
  if (param == nullptr) {
    ReportConnection(c, Msg::NullParameter, "ct_options", oc::NullParameterText("param"));
    return CS_FAIL;
  }
  return action == CS_GET ? OptionGet(c, *rule, param, paramlen, outlen)
                          : OptionSet(c, *rule, param, paramlen);
}
}  // namespace

namespace oc {

oc_option_value DefaultOption(CS_INT option) {
  oc_option_value value;
  // An id not in the table gives a default-constructed value.
  if (const OptionRule* rule = FindOption(option)) value.number = rule->initial;
  return value;
}

oc_option_value OptionValue(const std::shared_ptr<oc_connection>& connection,
                            CS_INT option) {
  std::lock_guard lock(connection->mutex);
  auto it = connection->options.find(option);
  // A copy is returned, taken under the connection lock.
  return it == connection->options.end() ? DefaultOption(option) : it->second;
}

}  // namespace oc

extern "C" CS_RETCODE ct_options(CS_CONNECTION* handle, CS_INT action,
                                 CS_INT option, CS_VOID* param, CS_INT paramlen,
                                 CS_INT* outlen) {
  OC_FAULT_POINT("ct_options");
  auto c = oc::AcquireConnection(handle);
  if (!c) return CS_FAIL;
  const CS_RETCODE result = Options(c, action, option, param, paramlen, outlen);
  std::string shown = oc::HandleText(param);
  // The shown value reads param after the call, whether the call succeeded or not. For a read or a
  // clear, only the address of param is shown.
  if (action == CS_SET && param != nullptr) {
    const OptionRule* rule = FindOption(option);
    if (rule && rule->kind == OptKind::Table) {
      shown = oc::QuotedText(static_cast<const CS_CHAR*>(param), paramlen);
    } else if (rule) {  // a number only for an option that takes one
      const CS_INT number = *static_cast<const CS_INT*>(param);
      // A switch value other than CS_TRUE or CS_FALSE is shown as its number.
      if (rule->kind == OptKind::Switch && (number == CS_TRUE || number == CS_FALSE))
        shown = number == CS_TRUE ? "CS_TRUE" : "CS_FALSE";
      else
        shown = std::to_string(number);
    }
  }
  // Every call is traced, without the TraceWanted check that ct_diag makes first.
  oc::TraceCall(c->context, c, "ct_options",
                oc::HandleText(c.get()) + ", " + oc::ConstantText(action) + ", " +
                    oc::ConstantText(option) + ", " + shown + ", " +
                    oc::ConstantText(paramlen),
                result);
  return result;
}
