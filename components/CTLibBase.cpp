// TCTLibBase: construction, the trace to the SQL monitor, the handing on of
// the message settings to an internal query, and the class's published
// properties and its row in the table of query owners.
#include "CTLibBase.h"

#include "CTLibMonitor.h"
#include "CTLibQuery.h"
#include "Published.h"

namespace {

[[maybe_unused]] const bool registered = [] {
  using B = TCTLibBase;
  PublishedProperties<B, TComponent>()
      .Prop("DbName", &B::DbName, &B::SetDbName)
      .Prop("Monitor", &B::Monitor, &B::SetMonitor)
      .Default(false)
      .Prop("MsgDialogs", &B::MsgDialogs, &B::SetMsgDialogs)
      .Prop("ShowDbMessages", &B::ShowDbMessages, &B::SetShowDbMessages)
      .Default(TShowDbMessages{smDbMsg, smDbErr})
      .Prop("OnDbError", &B::OnDbError)
      .Prop("AfterDbError", &B::AfterDbError)
      .Prop("OnDbMessage", &B::OnDbMessage)
      .Prop("AfterDbMessage", &B::AfterDbMessage)
      .Prop("About", &B::About, &B::SetAbout);
  RegisterQueryOwner(typeid(B), QueryOwnerTargetOf<B>(false));
  return true;
}();

}  // namespace

TCTLibBase::TCTLibBase(TComponent* AOwner) : TComponent(AOwner) {
  FShowDbMessages = TShowDbMessages{smDbMsg, smDbErr};
}

TCTLibBase::~TCTLibBase() = default;

void TCTLibBase::MonitorTrace(const String& Text) {
  MonitorTraceLine(FMonitor, Owner(), [this] { return FormWindowOf(Owner()); }, Text);
}

void TCTLibBase::HandOnMessageSettings(TCTLibQuery& Query) const {
  Query.SetMsgDialogs(FMsgDialogs);
  Query.SetShowDbMessages(FShowDbMessages);
  Query.OnDbError = OnDbError;
  Query.AfterDbError = AfterDbError;
  Query.OnDbMessage = OnDbMessage;
  Query.AfterDbMessage = AfterDbMessage;
}
