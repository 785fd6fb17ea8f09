// Data sources and data links: a data source passes its dataset's events to
// every link on it, and tells the links when the dataset opens, closes or
// changes between browsing and editing.
#include <algorithm>

#include "DB.h"
#include "Published.h"

namespace {

// A data source is placed on forms: its resource names the dataset.
[[maybe_unused]] const bool registered = [] {
  // Registration runs once during static initialization, through the initializer of a constant in
  // an unnamed namespace. It declares true as the default of Enabled and of AutoEdit.
  RegisterClass<TDataSource, TComponent>("TDataSource")
      .Prop("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet)
      .Prop("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled)
      .Default(true)
      .Prop("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit)
      .Default(true)
      .Prop("OnStateChange", &TDataSource::OnStateChange)
      .Prop("OnUpdateData", &TDataSource::OnUpdateData);
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// TDataLink

TDataLink::~TDataLink() { SetDataSource(nullptr); }

// The link moves through the sources. RemoveLink on the old source clears FDataSource, FActive and
// FEditing. AddLink on the new source sets FDataSource and brings the link's state up to date.
// Passing the current source does nothing.
void TDataLink::SetDataSource(TDataSource* value) {
  if (value == FDataSource) return;
  if (FDataSource) FDataSource->RemoveLink(this);
  if (value) value->AddLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource ? FDataSource->DataSet() : nullptr; }

// A link always asks for at least one buffer. An open dataset then rebuilds its window from the
// largest request among the links of all its sources: a link asking for 20 and another asking for
// 1 give a window of 20.
void TDataLink::SetBufferCount(int value) {
  FBufferCount = std::max(1, value);
  if (TDataSet* ds = DataSet(); ds && ds->Active()) ds->UpdateBufferCount();
}

// This is the number of filled buffers in the dataset's window, not the number of rows in the
// dataset; it is 0 without an open dataset.
int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  return ds && ds->Active() ? ds->FRecordCount : 0;
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  return ds && ds->Active() ? ds->FActiveRecord : 0;
}

// Only an index inside the filled window is taken, and anything else is ignored. Because the bound
// is at least 1, index 0 is accepted even on an empty window.
void TDataLink::SetActiveRecord(int value) {
  TDataSet* ds = DataSet();
  if (ds && ds->Active() && value >= 0 && value < std::max(1, ds->FRecordCount)) ds->FActiveRecord = value;
}

// The source edits only with AutoEdit in browse state. The result is read back from FEditing,
// which the resulting deUpdateState sets through UpdateState before this returns. So it tells
// whether the dataset really went into edit.
bool TDataLink::Edit() {
  if (FDataSource && !FEditing) FDataSource->Edit();
  return FEditing;
}

// FUpdating mutes RecordChanged while UpdateData writes the control's value into the record, so
// the field change this causes is not echoed back to the control. It is cleared on both normal
// return and exception.
void TDataLink::UpdateRecord() {
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

// The cached flags make ActiveChanged and EditingChanged fire only on a transition, with the
// active change first. dsSetKey counts as editing, and an inactive link is never editing.
void TDataLink::UpdateState() {
  TDataSet* ds = DataSet();
  const bool active = FDataSource && FDataSource->Enabled() && ds && ds->Active();
  if (active != FActive) {
    FActive = active;
    ActiveChanged();
  }
  const bool editing = active && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey);
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

// A scroll always reports distance 0, and events not listed are ignored. Field and record changes
// are dropped while this link is writing its own data.
void TDataLink::DataEvent(TDataEvent Event, const TField* Info) {
  switch (Event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(Info);
      break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(0); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deUpdateState: UpdateState(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(Info); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

// Each SetDataSource(nullptr) ends in RemoveLink, which erases the link from FLinks, so the loop
// empties the list from the back.
TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  while (!FLinks.empty()) FLinks.back()->SetDataSource(nullptr);
}

// The walk goes from this source's dataset to that dataset's own data source, and so on. It
// returns false at a source without a dataset or at the chain's end. After 1000 steps the source
// is still non-null, so a circle counts as linked.
bool TDataSource::IsLinkedTo(const TDataSet* DataSet) const {
  const TDataSource* source = this;
  // A chain of masters is finite unless it is circular; the bound stops
  // a circle made before this check existed.
  for (int guard = 0; source && guard < 1000; ++guard) {
    const TDataSet* ds = source->FDataSet;
    if (!ds) return false;
    if (ds == DataSet) return true;
    source = ds->GetDataSource();
  }
  return source != nullptr;
}

// Each detail link is checked first. If the new dataset is that detail's dataset, or its master
// chain reaches it, the dataset would feed itself. The error is raised before any state changes.
void TDataSource::SetDataSet(TDataSet* value) {
  if (value == FDataSet) return;
  if (value) {
    // A detail of this source may not be its own master.
    for (TDataLink* link : FLinks)
      if (auto* detail = dynamic_cast<TDetailDataLink*>(link); detail && detail->GetDetailDataSet()) {
        const TDataSource* up = value->GetDataSource();
        if (value == detail->GetDetailDataSet() || (up && up->IsLinkedTo(detail->GetDetailDataSet())))
          DatabaseError(dbtext::CircularDataLink, this);
      }
  }
  if (FDataSet) {
    FDataSet->RemoveDataSource(this);
    RemoveFreeNotification(FDataSet);
  }
  FDataSet = value;
  // Free notification lets the dataset's destruction reach Notification below, which drops the
  // pointer.
  if (FDataSet) {
    FDataSet->AddDataSource(this);
    FreeNotification(FDataSet);
  }
  NotifyState();
}

// When the dataset is destroyed, this source unregisters from it and forgets it. NotifyState then
// makes every link inactive.
void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent == FDataSet) {
    FDataSet->RemoveDataSource(this);
    FDataSet = nullptr;
    NotifyState();
  }
  TComponent::Notification(AComponent, Operation);
}

void TDataSource::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  NotifyState();
}

// This does nothing without AutoEdit, without a dataset, or when the dataset is not browsing, for
// example when it is already editing or inserting.
void TDataSource::Edit() {
  if (FAutoEdit && FDataSet && FDataSet->State() == dsBrowse) FDataSet->Edit();
}

// The new link gets its state at once. An open dataset recomputes its buffer count so that the
// link's request takes effect.
void TDataSource::AddLink(TDataLink* Link) {
  FLinks.push_back(Link);
  Link->FDataSource = this;
  Link->UpdateState();
  if (FDataSet && FDataSet->Active()) FDataSet->UpdateBufferCount();
}

// The flags are reset directly, so the removed link gets no ActiveChanged or EditingChanged call.
void TDataSource::RemoveLink(TDataLink* Link) {
  FLinks.erase(std::remove(FLinks.begin(), FLinks.end(), Link), FLinks.end());
  Link->FDataSource = nullptr;
  Link->FActive = false;
  Link->FEditing = false;
}

// A disabled source reports dsInactive whatever the dataset's state is. Links are walked over a
// copy and checked for membership, because UpdateState may add or remove links. Links are updated
// on every call, but OnStateChange fires only when the state value changed.
void TDataSource::NotifyState() {
  const TDataSetState state = FDataSet && FEnabled ? FDataSet->State() : dsInactive;
  const bool changed = state != FState;
  FState = state;
  const std::vector<TDataLink*> links = FLinks;
  for (TDataLink* link : links)
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->UpdateState();
  if (changed && OnStateChange) OnStateChange(this);
}

// deUpdateState is handled even while disabled or inactive, since it is how the source learns that
// it became active. Other events are dropped then. OnDataChange receives a field only for
// deFieldChange.
void TDataSource::DataEvent(TDataEvent Event, const TField* Info) {
  if (Event == deUpdateState) {
    NotifyState();
    return;
  }
  if (!FEnabled || FState == dsInactive) return;
  const std::vector<TDataLink*> links = FLinks;
  for (TDataLink* link : links)
    if (std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end()) link->DataEvent(Event, Info);
  if ((Event == deFieldChange || Event == deRecordChange || Event == deDataSetChange ||
       Event == deDataSetScroll || Event == deLayoutChange) &&
      OnDataChange)
    OnDataChange(this, Event == deFieldChange ? Info : nullptr);
  if (Event == deUpdateRecord && OnUpdateData) OnUpdateData(this);
}
