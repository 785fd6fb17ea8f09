// CS-Library locales: allocation with the process's defaults, release, and
// the three locale items that callers read and change (character set,
// language, sort order). The names are kept and reported; client and
// embedded server share the process's encoding, so no conversion follows.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string_view>

#include "ClientMessages.h"
#include "Libcs.h"
#include "OpenClientInt.h"

namespace {

// The names cs_locale accepts for CS_SYB_CHARSET. Each name DefaultCharset can return is in this
// list, so a default read back with CS_GET can be set again unchanged.
constexpr std::string_view kCharsets[] = {
    "ascii_8", "cp1250", "cp1251", "cp1252", "cp437", "cp850",
    "cp852",   "iso_1",  "iso_15", "mac",    "roman8", "utf8"};
constexpr std::string_view kLanguages[] = {"us_english"};
constexpr std::string_view kSortOrders[] = {"binary", "dictionary", "nocase",
                                            "nocasepref", "noaccents"};

// Matches exactly and case-sensitively, so "UTF8" or " utf8" is refused while "utf8" is accepted.
template <size_t N>
bool Known(const std::string_view (&names)[N], const std::string& name) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// The code-set part of a POSIX locale name ("en_US.UTF-8@euro" -> "utf8"),
// lower case without '-' and '_'.
std::string CodesetOf(std::string_view locale) {
  // A name without a dot, such as "C" or "POSIX", has no code set and gives the empty string,
  // which matches no alias below.
  const size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = locale.substr(dot + 1);
  // Cuts any modifier after '@'. For example, "de_DE.ISO-8859-15@euro" keeps "ISO-8859-15", which
  // folds to "iso885915" and maps to "iso_15".
  codeset = codeset.substr(0, codeset.find('@'));
  std::string folded;
  for (char c : codeset)
    if (c != '-' && c != '_')
      folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// The character set of the process: the code set of LC_ALL, else LC_CTYPE,
// else LANG, by its name here. Unset, "C" and code sets without a name here
// give "utf8", the encoding every platform string carries.
std::string DefaultCharset() {
  struct Alias {
    std::string_view codeset, name;
  };
  static constexpr Alias kAliases[] = {
      {"utf8", "utf8"},       {"iso88591", "iso_1"},  {"iso885915", "iso_15"},
      {"cp1252", "cp1252"},   {"cp1251", "cp1251"},   {"cp1250", "cp1250"},
      {"cp850", "cp850"},     {"cp437", "cp437"},     {"roman8", "roman8"},
      {"hproman8", "roman8"}};
  // The variables are tried in the order of POSIX precedence, and unset or empty ones are skipped.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    const std::string codeset = CodesetOf(value);
    for (const auto& alias : kAliases)
      if (alias.codeset == codeset) return std::string(alias.name);
    // The first set variable decides alone: an unknown code set in LC_ALL gives "utf8" without
    // consulting LC_CTYPE or LANG.
    return "utf8";
  }
  return "utf8";
}

// The item's field of a locale and its known names; null for other types.
struct Item {
  // A pointer to member, so SetItem and GetItem reach the chosen string of any locale through one
  // code path.
  std::string oc_locale::*field;
  // Filled from captureless lambdas, which convert to plain function pointers.
  bool (*known)(const std::string&);
  // Used only in the UnknownName message, as in "'x' is not a known sort order."
  const char* what;
};

// On an unknown type, `item` is left as it was and cs_locale reports the type as illegal.
bool ItemOf(CS_INT type, Item& item) {
  switch (type) {
    case CS_SYB_CHARSET:
      item = {&oc_locale::charset,
              [](const std::string& n) { return Known(kCharsets, n); },
              "character set"};
      return true;
    case CS_SYB_LANG:
      item = {&oc_locale::language,
              [](const std::string& n) { return Known(kLanguages, n); },
              "language"};
      return true;
    case CS_SYB_SORTORDER:
      item = {&oc_locale::sortorder,
              [](const std::string& n) { return Known(kSortOrders, n); },
              "sort order"};
      return true;
    default:
      return false;
  }
}

CS_RETCODE SetItem(const std::shared_ptr<oc_context>& context, oc_locale& locale,
                   const Item& item, CS_CHAR* buffer, CS_INT buflen) {
  std::string name;
  // The buffer, its length and the name are all checked before the lock is taken. A failing CS_SET
  // therefore leaves the locale's value unchanged.
  if (buffer == nullptr) {
    oc::ReportCs(context, oc::Msg::NullParameter, "cs_locale",
                 oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  if (!oc::ReadTextArgument(buffer, buflen, name)) {
    oc::ReportCs(context, oc::Msg::IllegalValue, "cs_locale",
                 oc::IllegalValueText(buflen, "buflen"));
    return CS_FAIL;
  }
  if (!item.known(name)) {
    oc::ReportCs(context, oc::Msg::UnknownName, "cs_locale",
                 "'" + name + "' is not a known " + item.what + ".");
    return CS_FAIL;
  }
  // The lock covers only the move of the validated name into the field.
  std::lock_guard lock(locale.mutex);
  locale.*item.field = std::move(name);
  return CS_SUCCEED;
}

CS_RETCODE GetItem(const std::shared_ptr<oc_context>& context, oc_locale& locale,
                   const Item& item, CS_CHAR* buffer, CS_INT buflen,
                   CS_INT* outlen) {
  // The value is copied under the lock and written out after releasing it. A concurrent CS_SET can
  // then neither tear the string nor be held up by the caller's buffer.
  std::string value;
  {
    std::lock_guard lock(locale.mutex);
    value = locale.*item.field;
  }
  CS_INT needed = 0;
  switch (oc::CopyTextOut(value, buffer, buflen, &needed)) {
    case oc::CopyResult::Copied:
      // Both Copied and TooSmall store the needed length. A caller whose buffer was too small can
      // therefore retry with `*outlen` bytes.
      if (outlen) *outlen = needed;
      return CS_SUCCEED;
    case oc::CopyResult::TooSmall:
      if (outlen) *outlen = needed;
      oc::ReportCs(context, oc::Msg::BufferTooSmall, "cs_locale",
                   oc::BufferTooSmallText(buflen, needed));
      return CS_FAIL;
    case oc::CopyResult::BadBuffer:
      break;
  }
  // BadBuffer is reported as a null buffer when the pointer is null; otherwise buflen is named as
  // the illegal value.
  if (buffer == nullptr)
    oc::ReportCs(context, oc::Msg::NullParameter, "cs_locale",
                 oc::NullParameterText("buffer"));
  else
    oc::ReportCs(context, oc::Msg::IllegalValue, "cs_locale",
                 oc::IllegalValueText(buflen, "buflen"));
  return CS_FAIL;
}

// The locale behind `handle` when it belongs to `context`; reports otherwise.
std::shared_ptr<oc_locale> OwnedLocale(const std::shared_ptr<oc_context>& context,
                                       CS_LOCALE* handle, const char* routine) {
  // A null handle is reported before any lookup, with the routine name the caller passed.
  if (handle == nullptr) {
    oc::ReportCs(context, oc::Msg::NullParameter, routine,
                 oc::NullParameterText("locale"));
    return nullptr;
  }
  auto locale = oc::AcquireLocale(handle);
  // An unregistered handle and a locale of another context get the same WrongOwner message.
  if (!locale || locale->owner != context.get()) {
    oc::ReportCs(context, oc::Msg::WrongOwner, routine,
                 "The locale was not allocated on this context.");
    return nullptr;
  }
  return locale;
}

}  // namespace

extern "C" CS_RETCODE cs_loc_alloc(CS_CONTEXT* handle, CS_LOCALE** locptr) {
  // The out pointer is cleared first, so every failure below leaves it null.
  if (locptr) *locptr = nullptr;
  OC_FAULT_POINT("cs_loc_alloc");
  auto context = oc::AcquireContext(handle);
  if (!context) return CS_FAIL;
  if (locptr == nullptr) {
    oc::ReportCs(context, oc::Msg::NullParameter, "cs_loc_alloc",
                 oc::NullParameterText("locptr"));
    return CS_FAIL;
  }
  // The nothrow new lets a failed object allocation become a NoMemory message instead of an
  // exception leaving this C entry point.
  std::shared_ptr<oc_locale> locale(new (std::nothrow) oc_locale(handle));
  if (!locale) {
    oc::ReportCs(context, oc::Msg::NoMemory, "cs_loc_alloc",
                 "Memory for the locale could not be allocated.");
    return CS_FAIL;
  }
  locale->charset = DefaultCharset();
  locale->language = "us_english";
  locale->sortorder = "binary";
  {
    // The context counts live locales under its own mutex, and cs_loc_drop decrements the same
    // counter.
    std::lock_guard lock(context->mutex);
    ++context->live_locales;
  }
  *locptr = oc::RegisterLocale(std::move(locale));
  return CS_SUCCEED;
}

extern "C" CS_RETCODE cs_loc_drop(CS_CONTEXT* handle, CS_LOCALE* loc) {
  OC_FAULT_POINT("cs_loc_drop");
  auto context = oc::AcquireContext(handle);
  if (!context) return CS_FAIL;
  if (!OwnedLocale(context, loc, "cs_loc_drop")) return CS_FAIL;
  if (!oc::UnregisterLocale(loc)) return CS_FAIL;  // dropped meanwhile
  // The decrement happens only after UnregisterLocale succeeds. Of two racing drops of one handle,
  // the second fails there, so the count falls once.
  std::lock_guard lock(context->mutex);
  --context->live_locales;
  return CS_SUCCEED;
}

extern "C" CS_RETCODE cs_locale(CS_CONTEXT* handle, CS_INT action,
                                CS_LOCALE* loc, CS_INT type, CS_CHAR* buffer,
                                CS_INT buflen, CS_INT* outlen) {
  OC_FAULT_POINT("cs_locale");
  auto context = oc::AcquireContext(handle);
  if (!context) return CS_FAIL;
  // The action is checked before the locale handle, so a bad action is reported even when the
  // handle is also bad.
  if (action != CS_SET && action != CS_GET) {
    oc::ReportCs(context, oc::Msg::IllegalValue, "cs_locale",
                 oc::IllegalValueText(action, "action"));
    return CS_FAIL;
  }
  auto locale = OwnedLocale(context, loc, "cs_locale");
  if (!locale) return CS_FAIL;
  Item item{};
  // The item type is validated only after ownership, so a foreign locale is reported as WrongOwner
  // whatever the type.
  if (!ItemOf(type, item)) {
    oc::ReportCs(context, oc::Msg::IllegalValue, "cs_locale",
                 oc::IllegalValueText(type, "type"));
    return CS_FAIL;
  }
  // Any action other than CS_SET reaching here is CS_GET, since the check above refused the rest.
  if (action == CS_SET) return SetItem(context, *locale, item, buffer, buflen);
  return GetItem(context, *locale, item, buffer, buflen, outlen);
}
