// The component model: ownership, freeing in reverse order with
// notifications, free notifications across owners, and names.
#include <gtest/gtest.h>

#include <algorithm>

#include "Component.h"
#include "probe_components.h"

namespace {

// SetUp clears the probe log, so each test sees only its own entries. TearDown checks TProbe::Live
// is back to zero, so every probe must be freed by its owner or deleted explicitly.
class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override { ProbeLog().clear(); }
  void TearDown() override { EXPECT_EQ(TProbe::Live, 0) << "a probe was leaked"; }

  // The probe is owned by owner and is freed with it, so the tests do not delete probes made this
  // way.
  static TProbe* Named(TComponent* owner, const char* name) {
    auto* probe = new TProbe(owner);
    probe->SetName(name);
    return probe;
  }

  // The log lines that begin with `prefix`.
  static std::vector<String> Lines(const String& prefix) {
    std::vector<String> lines;
    for (const String& line : ProbeLog())
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }

  // Unlike Lines, which keeps only lines starting with the prefix (rfind at position 0), Matching
  // keeps lines containing part anywhere.
  static std::vector<String> Matching(const String& part) {
    std::vector<String> lines;
    for (const String& line : ProbeLog())
      if (line.find(part) != String::npos) lines.push_back(line);
    return lines;
  }
};

// The unnamed probe c still takes a slot. A component with no owner has ComponentIndex -1.
// Deleting b shifts c from index 2 down to 1.
TEST_F(ComponentTest, OwnerListsItsComponentsInOrderOfCreation) {
  TComponent owner(nullptr);
  TProbe* a = Named(&owner, "a");
  TProbe* b = Named(&owner, "b");
  TProbe* c = new TProbe(&owner);
  ASSERT_EQ(owner.ComponentCount(), 3);
  EXPECT_EQ(owner.Components(0), a);
  EXPECT_EQ(owner.Components(1), b);
  EXPECT_EQ(owner.Components(2), c);
  EXPECT_EQ(b->Owner(), &owner);
  EXPECT_EQ(b->ComponentIndex(), 1);
  EXPECT_EQ(TComponent(nullptr).ComponentIndex(), -1);
  delete b;
  ASSERT_EQ(owner.ComponentCount(), 2);
  EXPECT_EQ(owner.Components(1), c);
  EXPECT_EQ(c->ComponentIndex(), 1);
}

// The log is cleared after setup so that only destruction entries remain. The order third, second,
// grandchild, first shows that each child's own components are freed while that child is being
// freed, before the owner moves on to the next-earlier child.
TEST_F(ComponentTest, OwnerFreesItsComponentsLastCreatedFirst) {
  auto* owner = new TComponent(nullptr);
  Named(owner, "first");
  TProbe* second = Named(owner, "second");
  Named(second, "grandchild");
  Named(owner, "third");
  ProbeLog().clear();
  delete owner;
  EXPECT_EQ(Matching("destroyed"),
            (std::vector<String>{"third destroyed [D]", "second destroyed [D]",
                                 "grandchild destroyed [D]", "first destroyed [D]"}));
}

// The watcher is told of the insertion during construction, before SetName, so the name shows as
// "?". The removal is logged with the name "other".
TEST_F(ComponentTest, SiblingsHearOfInsertionAndRemovalThroughTheOwner) {
  TComponent owner(nullptr);
  Named(&owner, "watcher");
  ProbeLog().clear();
  TProbe* other = new TProbe(&owner);  // told before it has a name
  other->SetName("other");
  EXPECT_EQ(Lines("watcher"), std::vector<String>{"watcher insert ? [-]"});
  ProbeLog().clear();
  delete other;
  EXPECT_EQ(Lines("watcher"), std::vector<String>{"watcher remove other [-]"});
  EXPECT_EQ(owner.ComponentCount(), 1);
}

// holder and target have different owners, so only the SetBuddy link lets holder hear of target's
// end. On that notice its Buddy becomes null.
TEST_F(ComponentTest, AReferenceIntoAnotherOwnerIsDroppedWhenItsTargetIsFreed) {
  TComponent formA(nullptr), formB(nullptr);
  TProbe* holder = Named(&formA, "holder");
  TProbe* target = Named(&formB, "target");
  holder->SetBuddy(target);
  ProbeLog().clear();
  delete target;
  EXPECT_EQ(holder->Buddy(), nullptr);
  EXPECT_EQ(Lines("holder"), std::vector<String>{"holder remove target [-]"});
}

// Freeing holder first breaks the link, so target's later deletion does not reach the freed
// holder.
TEST_F(ComponentTest, AFreedWatcherIsNotToldLater) {
  TComponent formA(nullptr), formB(nullptr);
  TProbe* holder = Named(&formA, "holder");
  TProbe* target = Named(&formB, "target");
  holder->SetBuddy(target);
  delete holder;  // undoes the link both ways
  ProbeLog().clear();
  delete target;
  EXPECT_TRUE(Lines("holder").empty());
}

TEST_F(ComponentTest, FreeingTheOwnerTellsAWatcherThatLivesLonger) {
  // holder is created first, so it is freed last and hears of its buddy's end.
  auto* form = new TComponent(nullptr);
  TProbe* holder = Named(form, "holder");
  TProbe* target = Named(form, "target");
  holder->SetBuddy(target);
  ProbeLog().clear();
  delete form;
  EXPECT_EQ(Matching("holder"), (std::vector<String>{"holder remove target [D]",
                                                     "holder destroyed [D]"}));
}

// target was created first, so it is freed last, after holder is gone. No line for holder may
// follow its destroyed entry.
TEST_F(ComponentTest, FreeingTheOwnerWithAWatcherFreedFirstTellsNobodyFreed) {
  auto* form = new TComponent(nullptr);
  TProbe* target = Named(form, "target");
  TProbe* holder = Named(form, "holder");
  holder->SetBuddy(target);
  ProbeLog().clear();
  delete form;
  auto holderLines = Lines("holder");
  ASSERT_FALSE(holderLines.empty());
  EXPECT_EQ(holderLines.back(), "holder destroyed [D]") << "nothing reaches holder once it is freed";
}

// DestroyComponents frees the owned components but leaves the owner usable, with csDestroying
// cleared.
TEST_F(ComponentTest, DestroyComponentsEmptiesTheOwnerButKeepsIt) {
  TComponent owner(nullptr);
  Named(&owner, "a");
  Named(&owner, "b");
  owner.DestroyComponents();
  EXPECT_EQ(owner.ComponentCount(), 0);
  EXPECT_FALSE(owner.ComponentState().Contains(csDestroying));
}

// The clash check ignores case, so "shared" against "SHARED" throws and leaves moving with its
// first owner. A successful move takes the component out of first's list and into second's.
TEST_F(ComponentTest, InsertComponentMovesAComponentAndChecksItsName) {
  TComponent first(nullptr), second(nullptr);
  TProbe* moving = Named(&first, "shared");
  Named(&second, "SHARED");
  EXPECT_THROW(second.InsertComponent(moving), EComponentError);
  EXPECT_EQ(moving->Owner(), &first);
  TProbe* other = Named(&first, "other");
  second.InsertComponent(other);
  EXPECT_EQ(other->Owner(), &second);
  EXPECT_EQ(first.ComponentCount(), 1);
  EXPECT_EQ(second.FindComponent("other"), other);
}

// ---------------------------------------------------------------------------
// Names

class ValidName : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

// A rejected name throws EComponentError with the quoted name and leaves the earlier name in
// place.
TEST_P(ValidName, IsAnIdentifierOrEmpty) {
  auto [name, valid] = GetParam();
  TComponent component(nullptr);
  if (valid) {
    EXPECT_NO_THROW(component.SetName(name));
    EXPECT_EQ(component.Name(), name);
  } else {
    component.SetName("before");
    try {
      component.SetName(name);
      ADD_FAILURE() << "accepted " << name;
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), String("'") + name + "' is not a valid component name");
    }
    EXPECT_EQ(component.Name(), "before");
  }
}

// Letters, digits and underscores not led by a digit are accepted, and so is the empty name. A
// leading digit, a space, a hyphen, a dot, a leading space or a non-ASCII byte is refused.
INSTANTIATE_TEST_SUITE_P(
    Names, ValidName,
    ::testing::Values(std::pair{"btn_connect", true}, std::pair{"_x1", true}, std::pair{"A", true},
                      std::pair{"", true}, std::pair{"1abc", false}, std::pair{"a b", false},
                      std::pair{"a-b", false}, std::pair{"f.main", false},
                      std::pair{"\xC3\xA4pfel", false}, std::pair{" a", false}));

// The duplicate check compares the new name with the names of the owner's other components,
// ignoring case. The error message repeats the name as it was asked for.
TEST_F(ComponentTest, ADuplicateNameAmongTheOwnersComponentsIsRefusedWithoutRegardToCase) {
  TComponent owner(nullptr);
  Named(&owner, "Button1");
  TProbe* second = Named(&owner, "Button2");
  try {
    second->SetName("BUTTON1");
    FAIL() << "duplicate accepted";
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "A component named BUTTON1 already exists");
  }
  EXPECT_EQ(second->Name(), "Button2");
  // A change of case of its own name is no clash.
  EXPECT_NO_THROW(second->SetName("BUTTON2"));
  EXPECT_EQ(second->Name(), "BUTTON2");
  // Several components may have no name.
  EXPECT_NO_THROW(new TProbe(&owner));
  EXPECT_NO_THROW(new TProbe(&owner));
}

// Uniqueness is enforced only among one owner's components. Ownerless components and children of
// different owners may repeat a name.
TEST_F(ComponentTest, ComponentsWithoutOwnerOrOfDifferentOwnersMayShareAName) {
  TComponent one(nullptr), two(nullptr);
  EXPECT_NO_THROW(one.SetName("same"));
  EXPECT_NO_THROW(two.SetName("same"));
  Named(&one, "child");
  EXPECT_NO_THROW(Named(&two, "child"));
}

// Matching is on the whole name: the prefix "gri" finds nothing. An empty name never matches, even
// though an unnamed probe is present.
TEST_F(ComponentTest, FindComponentComparesWithoutRegardToCase) {
  TComponent owner(nullptr);
  TProbe* grid = Named(&owner, "grid");
  new TProbe(&owner);
  EXPECT_EQ(owner.FindComponent("GRID"), grid);
  EXPECT_EQ(owner.FindComponent("gri"), nullptr);
  EXPECT_EQ(owner.FindComponent(""), nullptr) << "unnamed components are never found";
}

// DatabaseError always throws EDatabaseError. It adds "name: " in front of the message only when
// the component exists and has a non-empty name; an unnamed component and null give the bare text.
TEST(DatabaseErrorTest, PrefixesTheComponentNameWhenThereIsOne) {
  TComponent named(nullptr), unnamed(nullptr);
  named.SetName("db");
  struct Case {
    const TComponent* component;
    const char* expected;
  } cases[] = {{&named, "db: DBName not specified"},
               {&unnamed, "DBName not specified"},
               {nullptr, "DBName not specified"}};
  for (const Case& c : cases) {
    try {
      DatabaseError("DBName not specified", c.component);
      ADD_FAILURE() << "did not raise";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.expected);
    }
  }
}

}  // namespace
