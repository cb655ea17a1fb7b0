// Owners and the components they own: the list and its order, finding by
// name, renaming, freeing in any order, and form text with many siblings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <framework/Classes.h>
#include <framework/Component.h>
#include <framework/FormText.h>

using framework::TComponent;

namespace {

// Counts its live instances, so that tests see everything freed once.
class TCounted : public TComponent {
public:
    explicit TCounted(TComponent* AOwner) : TComponent(AOwner) { ++Live; }
    ~TCounted() override { --Live; }

    static const framework::TComponentClass ClassInfo;
    static inline int Live = 0;
};

constinit const framework::TComponentClass TCounted::ClassInfo =
    framework::DefineClass<TCounted, TComponent>("TCounted", {});

class Ownership : public ::testing::Test {
protected:
    void SetUp() override { framework::RegisterClass(TCounted::ClassInfo); }
    void TearDown() override { EXPECT_EQ(TCounted::Live, 0); }
};

std::vector<std::string> NamesOf(const TComponent& Owner) {
    std::vector<std::string> Names;
    for (std::size_t I = 0; I < Owner.ComponentCount(); ++I) {
        EXPECT_EQ(Owner.Components(I)->Owner(), &Owner);
        Names.push_back(Owner.Components(I)->GetName());
    }
    return Names;
}

// What a walk along the owner's list finds: the oracle for FindComponent.
TComponent* WalkFind(const TComponent& Owner, const std::string& Name) {
    for (std::size_t I = 0; I < Owner.ComponentCount(); ++I)
        if (!Name.empty() && Owner.Components(I)->GetName() == Name) return Owner.Components(I);
    return nullptr;
}

void ExpectFindAgreesWithWalk(const TComponent& Owner, const std::vector<std::string>& Names) {
    for (const std::string& N : Names) EXPECT_EQ(Owner.FindComponent(N), WalkFind(Owner, N)) << N;
}

} // namespace

// Six named children freed one by one in each order; after every step the
// remaining ones keep their order, and a freed one's name finds nothing.
TEST_F(Ownership, ChildrenFreedInAnyOrderLeaveTheRestInOrder) {
    const std::vector<std::string> Names = {"A", "B", "C", "D", "E", "F"};
    const std::vector<std::vector<int>> Orders = {
        {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 3, 1, 4, 0, 5}, {4, 0, 5, 1, 3, 2}, {3}, {},
    };
    for (const auto& Order : Orders) {
        auto Owner = std::make_unique<TCounted>(nullptr);
        std::vector<TComponent*> Children;
        for (const std::string& N : Names) {
            Children.push_back(new TCounted(Owner.get()));
            Children.back()->SetName(N);
        }
        std::vector<std::string> Left = Names;
        for (int I : Order) {
            delete Children[I];
            std::erase(Left, Names[I]);
            EXPECT_EQ(NamesOf(*Owner), Left);
            EXPECT_EQ(Owner->FindComponent(Names[I]), nullptr);
            ExpectFindAgreesWithWalk(*Owner, Names);
        }
        Owner.reset(); // frees whatever is left
        EXPECT_EQ(TCounted::Live, 0) << "order of " << Order.size();
    }
}

TEST_F(Ownership, AChildWithChildrenFreedBeforeItsOwner) {
    auto Owner = std::make_unique<TCounted>(nullptr);
    auto* Middle = new TCounted(Owner.get());
    Middle->SetName("Middle");
    auto* After = new TCounted(Owner.get());
    After->SetName("After");
    for (const char* N : {"X", "Y"}) (new TCounted(Middle))->SetName(N);
    EXPECT_EQ(TCounted::Live, 5);

    delete Middle;
    EXPECT_EQ(TCounted::Live, 2);
    EXPECT_EQ(NamesOf(*Owner), std::vector<std::string>{"After"});
    EXPECT_EQ(Owner->FindComponent("Middle"), nullptr);
    EXPECT_EQ(Owner->FindComponent("After"), After);

    // A component taken out of an owner it no longer has.
    delete After;
    EXPECT_EQ(Owner->ComponentCount(), 0u);
}

// FindComponent after renames, against a walk along the list: renaming
// moves a name, an empty name is never found, and of two components that
// share a name the earlier created is found until it is freed or renamed.
TEST_F(Ownership, FindComponentFollowsRenames) {
    TCounted Owner(nullptr);
    auto* A = new TCounted(&Owner);
    auto* B = new TCounted(&Owner);
    auto* C = new TCounted(&Owner);
    const std::vector<std::string> Probe = {"", "A", "B", "C", "Twin", "Z"};
    struct TStep {
        TComponent* Who;
        const char* Name;
    };
    const TStep Steps[] = {
        {A, "A"}, {B, "B"}, {C, "C"}, {A, "Z"}, {B, "Twin"}, {C, "Twin"}, {A, "Twin"}, {B, ""}, {A, "A"}, {C, "C"},
    };
    ExpectFindAgreesWithWalk(Owner, Probe);
    for (const TStep& S : Steps) {
        S.Who->SetName(S.Name);
        EXPECT_EQ(S.Who->GetName(), S.Name);
        ExpectFindAgreesWithWalk(Owner, Probe);
    }
    EXPECT_EQ(Owner.FindComponent(""), nullptr);

    C->SetName("Twin");
    A->SetName("Twin");
    EXPECT_EQ(Owner.FindComponent("Twin"), A);
    delete A;
    EXPECT_EQ(Owner.FindComponent("Twin"), C);
    // A name used by nothing any more can be read in again.
    delete C;
    framework::ReadComponentText("object Twin: TCounted\nend\n", Owner);
    EXPECT_EQ(NamesOf(Owner), (std::vector<std::string>{"", "Twin"}));
}

// A name given by SetName, not by form text, is refused to what is read.
TEST_F(Ownership, ReadingRefusesANameTheOwnerAlreadyHas) {
    TCounted Owner(nullptr);
    (new TCounted(&Owner))->SetName("Taken");
    try {
        framework::ReadComponentText("object Taken: TCounted\nend\n", Owner);
        ADD_FAILURE() << "a second Taken was read";
    } catch (const framework::EReadError& E) {
        EXPECT_STREQ(E.what(), "Line 1: a component named Taken already exists");
    }
    EXPECT_EQ(NamesOf(Owner), std::vector<std::string>{"Taken"});
}

// Many siblings: 50,000 named children read, each findable, a repeated name
// after them refused with its line; then an owner of 100,000 freed. Each
// costs about the same per child however many there are, so this runs in a
// fraction of a second; with a cost that grows with the number of siblings
// it would take minutes and meet CTest's timeout.
TEST_F(Ownership, ManySiblingsReadAndFreeInTimeProportionalToTheirNumber) {
    constexpr int kRead = 50'000;
    std::string Text = "object Root: TCounted\n";
    for (int I = 0; I < kRead; ++I)
        Text += "  object C" + std::to_string(I) + ": TCounted\n    Tag = " + std::to_string(I) + "\n  end\n";
    {
        const std::unique_ptr<TComponent> Root = framework::ReadComponentText(Text + "end\n");
        ASSERT_EQ(Root->ComponentCount(), std::size_t{kRead});
        for (int I : {0, 1, 12'345, kRead - 1}) {
            TComponent* C = Root->FindComponent("C" + std::to_string(I));
            ASSERT_NE(C, nullptr) << I;
            EXPECT_EQ(C, Root->Components(static_cast<std::size_t>(I)));
            EXPECT_EQ(C->GetTag(), I);
        }
        EXPECT_EQ(Root->FindComponent("C" + std::to_string(kRead)), nullptr);
    }
    EXPECT_EQ(TCounted::Live, 0);

    const std::size_t DupLine = 1 + 3 * kRead + 1;
    try {
        framework::ReadComponentText(Text + "  object C777: TCounted\n  end\nend\n");
        ADD_FAILURE() << "a second C777 was read";
    } catch (const framework::EReadError& E) {
        EXPECT_EQ(std::string(E.what()), "Line " + std::to_string(DupLine) + ": a component named C777 already exists");
    }
    EXPECT_EQ(TCounted::Live, 0);

    constexpr int kFree = 100'000;
    auto Owner = std::make_unique<TCounted>(nullptr);
    for (int I = 0; I < kFree; ++I) (new TCounted(Owner.get()))->SetName("N" + std::to_string(I));
    EXPECT_EQ(TCounted::Live, kFree + 1);
    Owner.reset();
}
