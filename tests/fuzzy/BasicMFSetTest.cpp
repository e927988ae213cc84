/*
 * Tests TBasicMFSet, which holds optional type and name texts, two bounds and a fixed number of
 * slots that each own an optional MF, and TMFSetList, which holds an optional name and a fixed
 * number of slots that each own an optional set. A slot index outside the set raises an error
 * whose text RaisedTexts returns. A refused SetMF or SetMFSet leaves the unique_ptr with the
 * caller. Clone is checked for deep copying by destroying the original and then using the clone.
 */
#include "fuzzy/BasicMFSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/Raised.h"

namespace {

using TestSupport::RaisedTexts;

TEST(BasicMFSetTest, HoldsItsTextsCountAndBounds) {
    TBasicMFSet set("Triangular", "Speed", 3, -1.0, 2.5);
    ASSERT_NE(set.Type(), nullptr);
    ASSERT_NE(set.Name(), nullptr);
    EXPECT_EQ(*set.Type(), "Triangular");
    EXPECT_EQ(*set.Name(), "Speed");
    EXPECT_EQ(set.NumberOfMF(), 3);
    EXPECT_EQ(set.LowerBound(), -1.0);
    EXPECT_EQ(set.UpperBound(), 2.5);
    // Every slot starts empty.
    for (long i = 0; i < 3; ++i) EXPECT_EQ(set.GetMF(i), nullptr);

    // Absent texts give null pointers from Type and Name, and Clone keeps them null.
    TBasicMFSet bare(std::nullopt, std::nullopt, 1, 0, 1);
    EXPECT_EQ(bare.Type(), nullptr);
    EXPECT_EQ(bare.Name(), nullptr);
    auto clone = bare.Clone();
    EXPECT_EQ(clone->Type(), nullptr);
    EXPECT_EQ(clone->Name(), nullptr);
}

TEST(BasicMFSetTest, SlotIndicesOutsideTheSetAreRefused) {
    TBasicMFSet set("T", "V", 2, 0, 1);
    const char* get = "Bad MF Number | Invalid Parameter | TBasicMFSet::GetMF";
    const char* put = "Bad MF Number | Invalid Parameter | TBasicMFSet::SetMF";
    // Valid indices run from 0 to NumberOfMF minus 1, so both -1 and 2 are refused.
    EXPECT_EQ(RaisedTexts([&] { set.GetMF(-1); }), get);
    EXPECT_EQ(RaisedTexts([&] { set.GetMF(2); }), get);
    EXPECT_EQ(set.GetMF(1), nullptr);

    // A refused MF stays the caller's, and the slots are unchanged.
    set.SetMF(0, std::make_unique<TSingletonMF>("A", 0.0));
    auto mf = std::make_unique<TSingletonMF>("B", 1.0);
    // mf can be moved from twice only because a refused SetMF does not take it; the ASSERT below
    // checks this.
    EXPECT_EQ(RaisedTexts([&] { set.SetMF(2, std::move(mf)); }), put);
    EXPECT_EQ(RaisedTexts([&] { set.SetMF(-1, std::move(mf)); }), put);
    ASSERT_NE(mf, nullptr);
    EXPECT_EQ(*set.GetMF(0)->Name(), "A");
    EXPECT_EQ(set.GetMF(1), nullptr);

    // Zero MFs is allowed but makes every index invalid; a negative count is refused in the
    // constructor.
    TBasicMFSet empty("T", "V", 0, 0, 1);
    EXPECT_EQ(RaisedTexts([&] { empty.GetMF(0); }), get);
    EXPECT_EQ(RaisedTexts([] { TBasicMFSet("T", "V", -1, 0, 1); }),
              "Negative number of MFs | Invalid Parameter | TBasicMFSet::TBasicMFSet");
}

TEST(BasicMFSetTest, SetMFReplacesTheSlot) {
    TBasicMFSet set("T", "V", 1, 0, 1);
    set.SetMF(0, std::make_unique<TSingletonMF>("A", 0.0));
    set.SetMF(0, std::make_unique<TSingletonMF>("B", 1.0));
    EXPECT_EQ(*set.GetMF(0)->Name(), "B");
}

TEST(BasicMFSetTest, ActivateAllGivesEverySlotInOrderAndZeroForAnEmptySlot) {
    TBasicMFSet set("T", "V", 3, 0, 1);
    set.SetMF(0, std::make_unique<TLShoulderTriangularMF>("Low", 0.0, 0.5));
    set.SetMF(2, std::make_unique<TRShoulderTriangularMF>("High", 0.5, 1.0));
    // degrees starts as 7 entries of -1; ActivateAll resizes it to the set's 3 slots and returns
    // that count. At 0.25 Low gives 0.5, High gives 0, and empty slot 1 gives 0.
    std::vector<double> degrees(7, -1.0);
    EXPECT_EQ(set.ActivateAll(0.25, degrees), 3);
    EXPECT_EQ(degrees, (std::vector<double>{0.5, 0.0, 0.0}));

    TBasicMFSet none("T", "V", 0, 0, 1);
    // A set with no slots empties the vector.
    EXPECT_EQ(none.ActivateAll(0.5, degrees), 0);
    EXPECT_TRUE(degrees.empty());
}

TEST(BasicMFSetTest, CloneIsDeepAndKeepsEmptySlotsEmpty) {
    auto set = std::make_unique<TBasicMFSet>("Triangular", "Speed", 3, -1.0, 2.0);
    set->SetMF(0, std::make_unique<TTriangularMF>("Slow", -1.0, 0.0, 1.0));
    set->SetMF(2, std::make_unique<TTriangularMF>("Fast", 0.0, 1.0, 2.0));
    auto clone = set->Clone();
    // fast is taken from the original before it is destroyed, so the clone's MF can be shown to be
    // a separate object.
    const TBasicMF* fast = set->GetMF(2);
    set.reset();
    EXPECT_EQ(*clone->Name(), "Speed");
    EXPECT_EQ(*clone->Type(), "Triangular");
    EXPECT_EQ(clone->NumberOfMF(), 3);
    EXPECT_EQ(clone->LowerBound(), -1.0);
    EXPECT_EQ(clone->UpperBound(), 2.0);
    EXPECT_EQ(clone->GetMF(1), nullptr);
    ASSERT_NE(clone->GetMF(2), nullptr);
    EXPECT_NE(clone->GetMF(2), fast);
    EXPECT_EQ(*clone->GetMF(2)->Name(), "Fast");
    // Slow rises from -1 to a peak at 0, so -0.5 lies halfway up and gives 0.5, which shows the
    // clone copied the MF's parameters.
    EXPECT_DOUBLE_EQ(clone->GetMF(0)->Activate(-0.5), 0.5);
}

TEST(MFSetListTest, SlotsAreCheckedReplacedAndCloned) {
    auto list = std::make_unique<TMFSetList>(2, "Inputs");
    EXPECT_EQ(list->VariablesRepresented(), 2);
    EXPECT_EQ(*list->ListName(), "Inputs");
    EXPECT_EQ(list->GetMFSet(0), nullptr);

    const char* get = "Invalid MF set number | Bad Parameter | TMFSetList::GetMFSet";
    const char* put = "Invalid MF set number | Bad Parameter | TMFSetList::SetMFSet";
    EXPECT_EQ(RaisedTexts([&] { list->GetMFSet(-1); }), get);
    EXPECT_EQ(RaisedTexts([&] { list->GetMFSet(2); }), get);
    auto set = std::make_unique<TBasicMFSet>("T", "Kept", 0, 0, 1);
    // The refused set stays the caller's and is later moved into slot 1, replacing "Old".
    EXPECT_EQ(RaisedTexts([&] { list->SetMFSet(2, std::move(set)); }), put);
    ASSERT_NE(set, nullptr);  // still the caller's
    EXPECT_EQ(list->GetMFSet(1), nullptr);

    list->SetMFSet(1, std::make_unique<TBasicMFSet>("T", "Old", 0, 0, 1));
    list->SetMFSet(1, std::move(set));
    EXPECT_EQ(*list->GetMFSet(1)->Name(), "Kept");

    auto clone = list->Clone();
    const TBasicMFSet* original = list->GetMFSet(1);
    // Destroying the list before using the clone shows the clone owns copies of its sets.
    list.reset();
    EXPECT_EQ(clone->VariablesRepresented(), 2);
    EXPECT_EQ(*clone->ListName(), "Inputs");
    EXPECT_EQ(clone->GetMFSet(0), nullptr);
    ASSERT_NE(clone->GetMFSet(1), nullptr);
    EXPECT_NE(clone->GetMFSet(1), original);
    EXPECT_EQ(*clone->GetMFSet(1)->Name(), "Kept");

    // A list may represent no variables and have no name; then every index is refused.
    TMFSetList unnamed(0, std::nullopt);
    EXPECT_EQ(unnamed.ListName(), nullptr);
    EXPECT_EQ(unnamed.Clone()->ListName(), nullptr);
    EXPECT_EQ(RaisedTexts([&] { unnamed.GetMFSet(0); }), get);
}

}  // namespace
