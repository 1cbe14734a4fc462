// The entity pool: allocation order, the self-linked free list and a full pool.
#include "common/game/entity.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(EntityPool, FreeListAndReuse) {
	entityReset();
	entity *a = entityNew({1, 2, 3}, {90, 0, 0});
	entity *b = entityNew({4, 5, 6}, {0, 0, 0});
	ASSERT_EQ(a, &entityList[0]);
	ASSERT_EQ(b, &entityList[1]);
	EXPECT_EQ(entityCount, 2u);
	EXPECT_EQ(a->pos.y, 2.f);
	EXPECT_EQ(a->rot.x, 90.f);
	EXPECT_TRUE(entityInUse(a));

	entityFree(a);
	EXPECT_EQ(a->next, a);   // the first freed entity links to itself
	EXPECT_FALSE(entityInUse(a));
	entityFree(b);
	EXPECT_EQ(b->next, a);
	entityFree(b);   // twice: ignored, the list stays acyclic
	EXPECT_EQ(b->next, a);
	entityFree(nullptr);

	b->vel   = {1, 1, 1};
	b->flags = ENTITY_F_COLLIDED;
	EXPECT_EQ(entityNew({0, 0, 0}, {0, 0, 0}), b);
	EXPECT_EQ(b->vel.x, 0.f);
	EXPECT_EQ(b->flags, 0u);
	EXPECT_EQ(b->next, nullptr);
	EXPECT_EQ(entityNew({0, 0, 0}, {0, 0, 0}), a);
	EXPECT_EQ(entityFirstFree, nullptr);   // taking the self-linked one empties the list
	EXPECT_EQ(entityNew({0, 0, 0}, {0, 0, 0}), &entityList[2]);
}

TEST(EntityPool, FullPoolGivesNone) {
	entityReset();
	for (u32 i = 0; i < ENTITY_MAX; i++) ASSERT_NE(entityNew({0, 0, 0}, {0, 0, 0}), nullptr);
	testing::internal::CaptureStderr();
	EXPECT_EQ(entityNew({0, 0, 0}, {0, 0, 0}), nullptr);
	EXPECT_EQ(testing::internal::GetCapturedStderr(), "entityList Overflow!\n");
	EXPECT_EQ(entityCount, ENTITY_MAX);
	entityFree(&entityList[100]);
	EXPECT_EQ(entityNew({0, 0, 0}, {0, 0, 0}), &entityList[100]);
	entityReset();
}

}   // namespace
