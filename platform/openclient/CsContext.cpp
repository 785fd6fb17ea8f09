// CS-Library contexts: allocation, release and the context's own settings
// (cs_config), plus the handle registry and the text routines that all three
// libraries share.
#include <cstring>
#include <new>

#include "ClientMessages.h"
#include "Libcs.h"
#include "OpenClientInt.h"

namespace {

using oc::Registry;

// Never destroyed: threads that still call in while the program ends (its
// static destructors run at exit) find the registries as they were.
Registry<CS_CONTEXT, oc_context>& Contexts() {
  static auto* registry = new Registry<CS_CONTEXT, oc_context>;
  return *registry;
}

// Locales have their own registry, so AcquireLocale searches only locale handles and never a
// context handle.
Registry<CS_LOCALE, oc_locale>& Locales() {
  static auto* registry = new Registry<CS_LOCALE, oc_locale>;
  return *registry;
}

}  // namespace

// Only Client-Library state is reset. cs_message_cb and live_locales are left alone, so CS-Library
// settings survive ct_exit and the locale count still blocks cs_ctx_drop.
void oc_context::ResetClientLibrary() {
  ct_initialised = false;
  ct_version = 0;
  servermsg_cb = nullptr;
  clientmsg_cb = nullptr;
  completion_cb = nullptr;
  timeout = CS_NO_LIMIT;
  max_connect = kDefaultMaxConnect;
  ifile.reset();
  debug_file.clear();
  debug_flags = 0;
}

namespace oc {

// The returned shared pointer keeps the context alive for the rest of the call, even if another
// thread unregisters the handle meanwhile.
std::shared_ptr<oc_context> AcquireContext(CS_CONTEXT* handle) {
  return Contexts().Find(handle);
}
std::shared_ptr<oc_locale> AcquireLocale(CS_LOCALE* handle) {
  return Locales().Find(handle);
}
CS_CONTEXT* RegisterContext(std::shared_ptr<oc_context> context) {
  return Contexts().Add(std::move(context));
}
bool UnregisterContext(CS_CONTEXT* handle) { return Contexts().Remove(handle); }
CS_LOCALE* RegisterLocale(std::shared_ptr<oc_locale> locale) {
  return Locales().Add(std::move(locale));
}
bool UnregisterLocale(CS_LOCALE* handle) { return Locales().Remove(handle); }

// With a length of 7, "abc\0xyz" yields "abc". A length of 0 yields an empty string and true. Any
// negative length other than CS_NULLTERM is refused.
bool ReadTextArgument(const CS_CHAR* buffer, CS_INT len, std::string& out) {
  if (buffer == nullptr) return false;
  if (len == CS_NULLTERM) {
    out.assign(buffer);
    return true;
  }
  if (len < 0) return false;
  // Callers pass a whole buffer's size with a shorter zero-terminated text
  // in it; the zero byte ends the text there.
  const void* zero = std::memchr(buffer, '\0', static_cast<size_t>(len));
  const size_t n = zero ? static_cast<size_t>(static_cast<const CS_CHAR*>(zero) - buffer)
                        : static_cast<size_t>(len);
  out.assign(buffer, n);
  return true;
}

// needed counts the terminator. For "abc" a buflen of 3 returns TooSmall with *outlen 4, while a
// buflen of 4 copies and sets *outlen to 3. On BadBuffer *outlen is not touched.
CopyResult CopyTextOut(const std::string& text, CS_CHAR* buffer, CS_INT buflen,
                       CS_INT* outlen) {
  if (buffer == nullptr || buflen < 0) return CopyResult::BadBuffer;
  const size_t needed = text.size() + 1;
  if (static_cast<size_t>(buflen) < needed) {
    if (outlen) *outlen = static_cast<CS_INT>(needed);
    return CopyResult::TooSmall;
  }
  std::memcpy(buffer, text.c_str(), needed);
  if (outlen) *outlen = static_cast<CS_INT>(text.size());
  return CopyResult::Copied;
}

}  // namespace oc

extern "C" CS_RETCODE cs_ctx_alloc(CS_INT version, CS_CONTEXT** outptr) {
  if (outptr) *outptr = nullptr;
  OC_FAULT_POINT("cs_ctx_alloc");
  // No context exists yet to report to: a refusal is the return code alone.
  if (outptr == nullptr || version != CS_VERSION_100) return CS_FAIL;
  // nothrow new turns a failed allocation into CS_FAIL instead of an exception escaping through
  // the C interface.
  std::shared_ptr<oc_context> context(new (std::nothrow) oc_context(version));
  if (!context) return CS_FAIL;
  *outptr = oc::RegisterContext(std::move(context));
  return CS_SUCCEED;
}

extern "C" CS_RETCODE cs_ctx_drop(CS_CONTEXT* handle) {
  OC_FAULT_POINT("cs_ctx_drop");
  auto context = oc::AcquireContext(handle);
  if (!context) return CS_FAIL;
  // The refusal is chosen under the lock but reported after it is released, because ReportCs takes
  // the same mutex to read the handler.
  const char* refusal = nullptr;
  {
    std::lock_guard lock(context->mutex);
    if (context->ct_initialised)
      refusal = "Client-Library is still initialised on this context; call "
                "ct_exit() first.";
    else if (context->live_locales > 0)
      refusal = "Locales allocated on this context have not been dropped.";
  }
  if (refusal) {
    oc::ReportCs(context, oc::Msg::InUse, "cs_ctx_drop", refusal);
    return CS_FAIL;
  }
  // If another thread removed the handle after it was acquired, Remove reports it gone and the
  // call returns CS_FAIL.
  return oc::UnregisterContext(handle) ? CS_SUCCEED : CS_FAIL;
}

namespace {

CS_RETCODE ConfigMessageHandler(const std::shared_ptr<oc_context>& context,
                                CS_INT action, CS_VOID* buffer) {
  if (action == CS_SET) {
    // The buffer is stored as the handler itself, so a CS_SET with a null buffer clears the
    // handler rather than failing.
    auto handler = reinterpret_cast<CS_CSLIBMSG_FUNC>(buffer);
    std::lock_guard lock(context->mutex);
    context->cs_message_cb = handler;
    return CS_SUCCEED;
  }
  // A CS_GET needs somewhere to write the handler, so only the get refuses a null buffer.
  if (buffer == nullptr) {
    oc::ReportCs(context, oc::Msg::NullParameter, "cs_config",
                 oc::NullParameterText("buffer"));
    return CS_FAIL;
  }
  std::lock_guard lock(context->mutex);
  *static_cast<CS_CSLIBMSG_FUNC*>(buffer) = context->cs_message_cb;
  return CS_SUCCEED;
}

}  // namespace

extern "C" CS_RETCODE cs_config(CS_CONTEXT* handle, CS_INT action,
                                CS_INT property, CS_VOID* buffer,
                                CS_INT buflen, CS_INT* outlen) {
  OC_FAULT_POINT("cs_config");
  auto context = oc::AcquireContext(handle);
  if (!context) return CS_FAIL;
  // action is checked before property, so a bad action is reported even when the property is also
  // unknown.
  if (action != CS_SET && action != CS_GET) {
    oc::ReportCs(context, oc::Msg::IllegalValue, "cs_config",
                 oc::IllegalValueText(action, "action"));
    return CS_FAIL;
  }
  if (property == CS_MESSAGE_CB)
    return ConfigMessageHandler(context, action, buffer);
  // CS_MESSAGE_CB is the only property handled, so any other value is reported as illegal.
  oc::ReportCs(context, oc::Msg::IllegalValue, "cs_config",
               oc::IllegalValueText(property, "property"));
  return CS_FAIL;
}
