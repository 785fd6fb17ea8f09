// Numbers, texts and delivery of the libraries' own client messages.
#include "ClientMessages.h"

#include <algorithm>
#include <cstring>

namespace oc {
namespace {

// The fallback after the switch is reached only by a Layer value made from a number outside the
// enum.
const char* LayerText(Layer layer) {
  switch (layer) {
    case Layer::ClientApi: return "user api layer";
    case Layer::CsApi: return "cslib user api layer";
    case Layer::BlkApi: return "blklib user api layer";
    case Layer::Directory: return "directory service layer";
    case Layer::Protocol: return "protocol specific layer";
  }
  return "unknown layer";
}

const char* OriginText(Origin origin) {
  switch (origin) {
    case Origin::External: return "external error";
    case Origin::Internal: return "internal library error";
    case Origin::Resource: return "resource error";
  }
  return "unknown origin";
}

// Only the two resource messages count as Resource; every other message, login and timeout
// failures included, is External, and Internal never comes from here.
Origin OriginOf(Msg msg) {
  return msg == Msg::NoMemory || msg == Msg::TooManyConnections
             ? Origin::Resource
             : Origin::External;
}

CS_INT SeverityOf(Msg msg) {
  switch (msg) {
    case Msg::NoMemory:
    case Msg::TooManyConnections:
      return CS_SV_RESOURCE_FAIL;
    case Msg::ServerNotFound:
    case Msg::InterfacesMissing:
    case Msg::NetworkServer:
      return CS_SV_CONFIG_FAIL;
    case Msg::ConnectFailed:
      return CS_SV_COMM_FAIL;
    case Msg::ConnectionTimedOut:
      return CS_SV_RETRY_FAIL;
    default:
      return CS_SV_API_FAIL;
  }
}

// The text is cut to CS_MAX_MSG - 1 bytes to leave room for the terminator, and the stored length
// leaves the terminator out.
void CopyBounded(std::string_view text, CS_CHAR* field, CS_INT& length) {
  const size_t n = std::min(text.size(), static_cast<size_t>(CS_MAX_MSG - 1));
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
  length = static_cast<CS_INT>(n);
}

}  // namespace

// Each part keeps only its low 8 bits: NoMemory (9) from BlkApi (3) with origin Resource (3) and
// severity s packs to 0x0303ss09.
CS_MSGNUM MessageNumber(Layer layer, Origin origin, CS_INT severity,
                        CS_INT number) {
  const CS_UINT packed = (static_cast<CS_UINT>(layer) & 0xffu) << 24 |
                         (static_cast<CS_UINT>(origin) & 0xffu) << 16 |
                         (static_cast<CS_UINT>(severity) & 0xffu) << 8 |
                         (static_cast<CS_UINT>(number) & 0xffu);
  return static_cast<CS_MSGNUM>(packed);
}

CS_CLIENTMSG MakeClientMessage(Layer layer, Msg msg, std::string_view routine,
                               std::string_view detail) {
  // Zero-initialising the record leaves the operating-system text and every field not set below
  // empty.
  CS_CLIENTMSG record{};
  record.severity = SeverityOf(msg);
  record.msgnumber = MessageNumber(layer, OriginOf(msg), record.severity,
                                   static_cast<CS_INT>(msg));
  std::string text;
  text.append(routine).append("(): ").append(LayerText(layer)).append(": ");
  text.append(OriginText(OriginOf(msg))).append(": ").append(detail);
  CopyBounded(text, record.msgstring, record.msgstringlen);
  record.osstringlen = 0;
  // The class of every usage error: a general error of the client.
  std::memcpy(record.sqlstate, "ZZZZZ", 6);
  record.sqlstatelen = 5;
  return record;
}

void ReportCs(const std::shared_ptr<oc_context>& context, Msg msg,
              std::string_view routine, std::string_view detail) {
  // With no context or no handler the message is dropped, and the caller still returns its own
  // failure code.
  if (!context) return;
  CS_CSLIBMSG_FUNC handler;
  {
    // The handler is copied under the lock and called after it is released, so a handler may call
    // cs_config, which takes the same mutex, without blocking on it.
    std::lock_guard lock(context->mutex);
    handler = context->cs_message_cb;
  }
  if (!handler) return;
  CS_CLIENTMSG record = MakeClientMessage(Layer::CsApi, msg, routine, detail);
  handler(context.get(), &record);
}

void ReportCt(const std::shared_ptr<oc_context>& context,
              CS_CONNECTION* connection, Msg msg, std::string_view routine,
              std::string_view detail, Layer layer) {
  if (!context) return;
  CS_CLIENTMSG_FUNC handler;
  {
    std::lock_guard lock(context->mutex);
    handler = context->clientmsg_cb;
  }
  if (!handler) return;
  CS_CLIENTMSG record = MakeClientMessage(layer, msg, routine, detail);
  // The connection is passed through as given and may be null for a context-level message.
  handler(context.get(), connection, &record);
}

std::string IllegalValueText(CS_INT value, std::string_view parameter) {
  std::string text = "An illegal value of " + std::to_string(value);
  text.append(" was given for parameter ").append(parameter).append(".");
  return text;
}

std::string NullParameterText(std::string_view parameter) {
  std::string text = "The parameter ";
  text.append(parameter).append(" cannot be NULL.");
  return text;
}

// A buflen of 8 and a need of 12 give "The buffer of 8 bytes is too small for the value; 12 bytes
// are needed."
std::string BufferTooSmallText(CS_INT buflen, CS_INT needed) {
  return "The buffer of " + std::to_string(buflen) +
         " bytes is too small for the value; " + std::to_string(needed) +
         " bytes are needed.";
}

}  // namespace oc
