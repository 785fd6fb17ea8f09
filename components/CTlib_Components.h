// Declarations every component of the set shares: the short-string types of
// the name properties, the sets that choose how server messages are shown,
// the event types, the registries of named instances, the text of library
// character buffers, and the reader of SQL text files. The names of the
// message settings' members are registered here, once, for the form
// resources of every component that publishes them.
//
// A registry holds references only and never owns its instances; it is made
// on first use and lives until the program ends. Registries change only while
// components are created, named and destroyed on the user-interface thread;
// worker threads only read them, so a short lock keeps those reads sound.
#pragma once

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

#include "SysUtils.h"

class TComponent;
class TCTLibContext;

// A server object or component name: at most 30 characters.
using CTObjectname = ShortString<30>;
// The About property of every component: at most 20 characters, never read.
using AboutString = ShortString<20>;

enum TMsgDialog { mdEnhMsg, mdEnhErr };
using TMsgDialogs = Set<TMsgDialog>;

enum TShowDbMessage { smDbMsg, smDbErr };
using TShowDbMessages = Set<TShowDbMessage>;

enum TDebugOption {
  doAll,
  doApi_States,
  doDiag,
  doError,
  doMem,
  doNetwork,
  doProtocol,
  doProtocol_States
};
using TDebugOptions = Set<TDebugOption>;

// Notifications whose only argument is the sending component; an event that
// is not assigned is skipped.
using TOnDbErrorEvent = TNotifyEvent;
using TAfterDbErrorEvent = TNotifyEvent;
using TOnDbMessageEvent = TNotifyEvent;
using TAfterDbMessageEvent = TNotifyEvent;
using TBeforeExecEvent = TNotifyEvent;
using TAfterExecEvent = TNotifyEvent;
using TBeforeCommandEvent = TNotifyEvent;
using TOnMaxRowsEvent = TNotifyEvent;
using TOnItemAddEvent = TNotifyEvent;
using TBeforeConEvent = TNotifyEvent;
using TAfterConEvent = TNotifyEvent;
using TBeforeDisConEvent = TNotifyEvent;
using TAfterDisConEvent = TNotifyEvent;

// The named instances of one class, in the order they were entered.
template <class T>
class TComponentRegistry {
 public:
  // Adds the instance unless the registry holds it already, so a rename
  // keeps its single entry.
  void Enter(T* instance) {
    std::lock_guard lock(FMutex);
    if (std::find(FItems.begin(), FItems.end(), instance) == FItems.end()) FItems.push_back(instance);
  }
  void Leave(T* instance) {
    std::lock_guard lock(FMutex);
    FItems.erase(std::remove(FItems.begin(), FItems.end(), instance), FItems.end());
  }
  int Count() const {
    std::lock_guard lock(FMutex);
    return static_cast<int>(FItems.size());
  }
  bool Contains(const T* instance) const {
    std::lock_guard lock(FMutex);
    return std::find(FItems.begin(), FItems.end(), instance) != FItems.end();
  }
  // The first instance, in registry order, that `match` accepts, or null.
  template <class Predicate>
  T* FindFirst(Predicate match) const {
    std::lock_guard lock(FMutex);
    for (T* item : FItems)
      if (match(*item)) return item;
    return nullptr;
  }

 private:
  mutable std::mutex FMutex;
  std::vector<T*> FItems;
};

// The registries, one per class. Connections, datasets, queries and the
// bound lists enter by their component base until their classes are linked
// in; each class enters only its own instances.
TComponentRegistry<TCTLibContext>& ContextList();
TComponentRegistry<TComponent>& DatabaseList();
TComponentRegistry<TComponent>& DataSetList();
TComponentRegistry<TComponent>& QueryList();
TComponentRegistry<TComponent>& ListBoxList();
TComponentRegistry<TComponent>& ComboBoxList();
TComponentRegistry<TComponent>& ChkListBoxList();

// Text of a character buffer of the client libraries: up to its first zero
// byte, at most `limit` bytes.
String BufferText(const char* buffer, std::size_t limit);
// The number of characters of a UTF-8 text (bytes that do not continue a
// character).
std::size_t CharacterCount(std::string_view Text);
// The same for a fixed character array of a library record.
template <std::size_t N>
String FieldText(const char (&field)[N]) {
  return BufferText(field, N);
}

// Reads the named text file into one line: for each file line (ending at CR
// LF, LF or CR, the end not kept), one blank and the line. A file that cannot
// be opened or read raises EInOutError and leaves Text empty.
void ReadSqlFile(const String& FileName, String& Text);
