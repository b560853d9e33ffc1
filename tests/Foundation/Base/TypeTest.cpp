/*
 * Exercises run-time type records that learn the layout of a class from one prototype object.
 * Constructing a CT_Type opens the address range of its prototype; constructors running inside
 * that range report their sub-objects with sv_AddMember, and v_Complete closes the range and keeps
 * the entries. pcv_Find then applies the recorded positions to other objects of the class. The
 * record under construction is shared static state, so a record must be constructed, filled and
 * completed before the next one starts.
 */
#include <gtest/gtest.h>

#include <new>

#include "Type.h"

namespace {

// A small hierarchy that registers itself the way the text classes do: Shape has a
// registering level, Circle derives from it, Square builds its Shape part plainly.
struct Records {
  // Raw bytes let each prototype be built and destroyed by hand at an address known beforehand;
  // constructors and destructors compare this with that address to tell the prototype from an
  // ordinary object.
  alignas(16) unsigned char ac_CircleStorage[64];
  alignas(16) unsigned char ac_ShapeStorage[64];
  alignas(16) unsigned char ac_SquareStorage[64];
};
Records g_Storage;
// Records have fixed addresses before they are built, as static records do: the Circle
// prototype reports a Shape entry before the Shape record exists.
alignas(CT_Type) unsigned char g_RecordStorage[3][sizeof(CT_Type)];
CT_Type* const g_ShapeType = reinterpret_cast<CT_Type*>(g_RecordStorage[0]);
CT_Type* const g_CircleType = reinterpret_cast<CT_Type*>(g_RecordStorage[1]);
CT_Type* const g_SquareType = reinterpret_cast<CT_Type*>(g_RecordStorage[2]);

struct Shape {
  Shape() {}
  explicit Shape(const CT_Type*) {
    if (CT_Type::sb_InPrototype(this)) CT_Type::sv_AddMember(this, g_ShapeType);
    // False while the Shape part of a Circle prototype is built, since this then lies in
    // ac_CircleStorage; that record is completed by Circle's own constructor, after both entries
    // are in.
    if (static_cast<void*>(this) == g_Storage.ac_ShapeStorage) g_ShapeType->v_Complete();
  }
  ~Shape() {
    if (static_cast<void*>(this) == g_Storage.ac_ShapeStorage) CT_Type::sv_SetTeardown(g_ShapeType);
    CT_Type::sv_Teardown(this);
  }
  int n_Area = 0;
};

struct Circle : Shape {
  explicit Circle(const CT_Type* pcco) : Shape(pcco) {
    if (CT_Type::sb_InPrototype(this)) CT_Type::sv_AddMember(this, g_CircleType);
    if (static_cast<void*>(this) == g_Storage.ac_CircleStorage) g_CircleType->v_Complete();
  }
  ~Circle() {
    // ~Circle runs before ~Shape, so a Circle prototype selects its own record first; ~Shape finds
    // another address, selects nothing and just calls sv_Teardown again.
    if (static_cast<void*>(this) == g_Storage.ac_CircleStorage) CT_Type::sv_SetTeardown(g_CircleType);
    CT_Type::sv_Teardown(this);
  }
  int n_Radius = 0;
};

struct Square : Shape {
  explicit Square(const CT_Type*) : Shape() {
    if (CT_Type::sb_InPrototype(this)) CT_Type::sv_AddMember(this, g_SquareType);
    if (static_cast<void*>(this) == g_Storage.ac_SquareStorage) g_SquareType->v_Complete();
  }
  ~Square() {
    if (static_cast<void*>(this) == g_Storage.ac_SquareStorage) CT_Type::sv_SetTeardown(g_SquareType);
    CT_Type::sv_Teardown(this);
  }
};

// Builds records and prototypes in the start-up order: Circle, Shape, Square.
class TypeRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    static_assert(sizeof(Circle) <= 64 && sizeof(Square) <= 64);
    // Each record comes directly before its prototype, because constructing it opens the range the
    // prototype's constructors test.
    new (g_CircleType) CT_Type("Circle", g_Storage.ac_CircleStorage, sizeof(Circle));
    po_Circle = new (g_Storage.ac_CircleStorage) Circle(g_CircleType);
    new (g_ShapeType) CT_Type("Shape", g_Storage.ac_ShapeStorage, sizeof(Shape));
    po_Shape = new (g_Storage.ac_ShapeStorage) Shape(g_ShapeType);
    new (g_SquareType) CT_Type("Square", g_Storage.ac_SquareStorage, sizeof(Square));
    po_Square = new (g_Storage.ac_SquareStorage) Square(g_SquareType);
  }
  void TearDown() override {
    // Prototypes go before their records, whose addresses their destructors pass to
    // sv_SetTeardown. A null pointer means the test has already destroyed that prototype.
    if (po_Square) po_Square->~Square();
    g_SquareType->~CT_Type();
    if (po_Shape) po_Shape->~Shape();
    g_ShapeType->~CT_Type();
    if (po_Circle) po_Circle->~Circle();
    g_CircleType->~CT_Type();
  }
  Circle* po_Circle = nullptr;
  Shape* po_Shape = nullptr;
  Square* po_Square = nullptr;
};

TEST_F(TypeRegistration, PrototypesCompleteTheirRecords) {
  EXPECT_STREQ(g_CircleType->qccz_GetName(), "Circle");
  EXPECT_EQ(g_CircleType->pcv_GetObject(), g_Storage.ac_CircleStorage);
  EXPECT_EQ(g_CircleType->n_GetTypes(), 2u);
  EXPECT_EQ(g_ShapeType->n_GetTypes(), 1u);
  EXPECT_EQ(g_SquareType->n_GetTypes(), 1u);
  EXPECT_FALSE(CT_Type::sb_InPrototype(g_Storage.ac_CircleStorage));  // nothing under construction now
}

TEST_F(TypeRegistration, FindAnswersForSubObjectsItKnowsOnce) {
  // The null argument only picks the constructor and is never dereferenced. No record is under
  // construction, so these objects add no entries.
  Circle co_Other(nullptr);
  Square co_Square(nullptr);
  EXPECT_EQ(g_CircleType->pcv_Find(&co_Other, g_ShapeType), static_cast<const void*>(&co_Other));
  EXPECT_EQ(g_CircleType->pcv_Find(&co_Other, g_CircleType), static_cast<const void*>(&co_Other));
  EXPECT_EQ(g_CircleType->pcv_Find(&co_Other, g_SquareType), nullptr);
  EXPECT_EQ(g_SquareType->pcv_Find(&co_Square, g_ShapeType), nullptr);  // built plainly: no entry
  EXPECT_EQ(g_SquareType->pcv_Find(&co_Square, g_SquareType), static_cast<const void*>(&co_Square));
}

TEST_F(TypeRegistration, TeardownEmptiesTheRecordBeforeItGoes) {
  Circle co_Ordinary(nullptr);
  po_Circle->~Circle();
  po_Circle = nullptr;
  EXPECT_EQ(g_CircleType->n_GetTypes(), 0u);
  EXPECT_EQ(g_CircleType->pcv_Find(&co_Ordinary, g_ShapeType), nullptr);
  EXPECT_EQ(g_ShapeType->n_GetTypes(), 1u);  // other records are untouched
}

TEST(Type, AnEntryTwiceIsAmbiguous) {
  alignas(16) unsigned char ac[32];
  // Made before co, because the latest record is the one under construction and would otherwise
  // take its place.
  CT_Type co_Marker("Marker", nullptr, 0);
  CT_Type co("Twice", ac, sizeof ac);
  CT_Type::sv_AddMember(ac, &co_Marker);
  CT_Type::sv_AddMember(ac + 8, &co_Marker);
  CT_Type::sv_AddMember(ac + 16, &co);
  co.v_Complete();
  EXPECT_EQ(co.n_GetTypes(), 3u);
  EXPECT_EQ(co.pcv_Find(ac, &co_Marker), nullptr);
  EXPECT_EQ(co.pcv_Find(ac, &co), ac + 16);
}

TEST(Type, AtMostThirtyTwoPendingEntries) {
  alignas(16) unsigned char ac[64] = {};
  CT_Type co("Many", ac, sizeof ac);
  // Offsets 0 to 39 all lie inside the 64-byte prototype, so only the limit of 32 can cut the
  // count; eight reports leave no entry.
  for (int n = 0; n < 40; ++n) CT_Type::sv_AddMember(ac + n, &co);
  co.v_Complete();
  EXPECT_EQ(co.n_GetTypes(), 32u);
}

TEST(Type, ANewRecordReplacesTheOneUnderConstruction) {
  alignas(16) unsigned char ac_First[8] = {}, ac_Second[8] = {};
  CT_Type co_First("First", ac_First, sizeof ac_First);
  // The range is half open: of 8 bytes, offset 7 is the last inside and 8 is outside.
  EXPECT_TRUE(CT_Type::sb_InPrototype(ac_First + 7));
  EXPECT_FALSE(CT_Type::sb_InPrototype(ac_First + 8));
  CT_Type co_Second("Second", ac_Second, sizeof ac_Second);
  EXPECT_FALSE(CT_Type::sb_InPrototype(ac_First));
  EXPECT_TRUE(CT_Type::sb_InPrototype(ac_Second));
  co_Second.v_Complete();
  EXPECT_FALSE(CT_Type::sb_InPrototype(ac_Second));
}

TEST(Type, CopiesOwnTheirTables) {
  alignas(16) unsigned char ac[8];
  auto* pco = new CT_Type("Copied", ac, sizeof ac);
  CT_Type::sv_AddMember(ac, pco);
  pco->v_Complete();
  CT_Type co_Copy(*pco);
  CT_Type co_Assigned("Other", nullptr, 0);
  // Completed with no entries, so the one type counted below must come from the assignment.
  co_Assigned.v_Complete();
  co_Assigned = *pco;
  delete pco;  // the copies keep working after the original is gone
  EXPECT_STREQ(co_Copy.qccz_GetName(), "Copied");
  EXPECT_EQ(co_Copy.n_GetTypes(), 1u);
  EXPECT_EQ(co_Assigned.n_GetTypes(), 1u);
  EXPECT_EQ(co_Assigned.pcv_GetObject(), ac);
}

}  // namespace
