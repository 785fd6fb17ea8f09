// The client messages the libraries raise about their own use: building the
// message number from layer, origin, severity and number, the readable text
// ("ct_config(): user api layer: external error: ..."), and the delivery to
// the handler that receives it. Every library reports through here, so that
// all messages of one kind carry the same number and wording.
//
// Relies on the context structure of OpenClientInt.h. Delivery copies the
// handler under the context's mutex and calls it without any lock held.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "OpenClientInt.h"

namespace oc {

// The library that reports: the layer part of the number.
enum class Layer : CS_INT {
  ClientApi = 1,  // "user api layer": Client-Library calls
  CsApi = 2,      // "cslib user api layer": CS-Library calls
  BlkApi = 3,     // "blklib user api layer": Bulk-Library calls
  Directory = 4,  // "directory service layer": finding the server by name
  Protocol = 5,   // "protocol specific layer": the login to the server
};

// Where the fault lies: the origin part of the number.
enum class Origin : CS_INT {
  External = 1,  // "external error": the caller's arguments or order
  Internal = 2,  // "internal library error": the library itself
  Resource = 3,  // "resource error": memory and other resources
};

// The messages, by their number within a layer.
enum class Msg : CS_INT {
  IllegalValue = 1,    // a value outside what the parameter takes
  NullParameter = 2,   // a required pointer is NULL
  BufferTooSmall = 3,  // a get buffer cannot hold the value
  OutOfSequence = 4,   // a call before the one it needs
  ReadOnly = 5,        // a set of a property that is only read
  UnknownName = 6,     // a locale name the library does not know
  InUse = 7,           // a drop or exit while dependants remain
  WrongOwner = 8,      // a handle of another context
  NoMemory = 9,        // an allocation failed
  ServerNotFound = 10,     // no interfaces-file section names the server
  InterfacesMissing = 11,  // the interfaces file cannot be read
  NetworkServer = 12,      // a network address, which this build does not reach
  ConnectFailed = 13,      // the login, or the server's data directory, failed
  TooManyConnections = 14, // the context's CS_MAX_CONNECT is reached
  ResultsPending = 15,     // a command still holds the connection
  ConversionUnsupported = 16,  // no conversion between the two datatypes
  ConversionOverflow = 17,     // the value does not fit the destination
  ConversionSyntax = 18,       // the source text is not a value of the type
  ConversionTruncated = 19,    // the destination holds only part of the text
  ConnectionTimedOut = 20,     // another thread's command held the connection too long
};

CS_MSGNUM MessageNumber(Layer layer, Origin origin, CS_INT severity,
                        CS_INT number);

// The record of one message: severity, number, text
// "<routine>(): <layer>: <origin>: <detail>", no operating-system part.
CS_CLIENTMSG MakeClientMessage(Layer layer, Msg msg, std::string_view routine,
                               std::string_view detail);

// Reports a CS-Library message to the context's CS_MESSAGE_CB handler.
void ReportCs(const std::shared_ptr<oc_context>& context, Msg msg,
              std::string_view routine, std::string_view detail);

// Reports a Client-Library (or Bulk-Library, by `layer`) message to the
// context's CS_CLIENTMSG_CB handler, passing `connection` along.
void ReportCt(const std::shared_ptr<oc_context>& context,
              CS_CONNECTION* connection, Msg msg, std::string_view routine,
              std::string_view detail, Layer layer = Layer::ClientApi);

// Detail texts shared by the calls.
std::string IllegalValueText(CS_INT value, std::string_view parameter);
std::string NullParameterText(std::string_view parameter);
std::string BufferTooSmallText(CS_INT buflen, CS_INT needed);

}  // namespace oc
