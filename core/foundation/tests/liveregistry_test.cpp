/*
 * Follows handles through registering, unregistering and slot reuse. A handle pairs a slot index
 * with a generation, and a reused slot gets a different generation, so an old handle does not come
 * alive with the new object.
 */
#include "core/foundation/liveregistry.h"

#include <gtest/gtest.h>

TEST(LiveRegistry, AnswersFromItsTableAcrossReuse) {
    LiveRegistry registry;
    int a = 0, b = 0;
    LIVEHANDLE ha = registry.Register(&a);
    EXPECT_FALSE(ha.IsNull());
    // A second registration of a live address gives back its handle instead of taking another
    // slot.
    EXPECT_EQ(registry.Register(&a), ha);
    EXPECT_TRUE(registry.IsAlive(ha));
    EXPECT_TRUE(registry.IsAlive(&a));
    EXPECT_EQ(registry.Find(ha), &a);
    EXPECT_EQ(registry.HandleOf(&a), ha);
    registry.Unregister(ha);
    EXPECT_FALSE(registry.IsAlive(ha));
    EXPECT_FALSE(registry.IsAlive(&a));
    EXPECT_EQ(registry.Find(ha), nullptr);
    // The slot is reused by a new object; the old handle stays dead.
    LIVEHANDLE hb = registry.Register(&b);
    EXPECT_EQ(hb.index, ha.index);
    EXPECT_NE(hb.generation, ha.generation);
    EXPECT_FALSE(registry.IsAlive(ha));
    EXPECT_TRUE(registry.IsAlive(LIVEHANDLE::Unpack(hb.Pack())));
    // Even the same address registered again gets a new generation.
    registry.Unregister(&b);
    LIVEHANDLE hb2 = registry.Register(&b);
    EXPECT_FALSE(registry.IsAlive(hb));
    EXPECT_TRUE(registry.IsAlive(hb2));
    EXPECT_FALSE(registry.IsAlive(LIVEHANDLE{}));
    EXPECT_TRUE(registry.Register(nullptr).IsNull());
    // Only b is left: a was unregistered and null took no slot.
    EXPECT_EQ(registry.Count(), 1u);
}

TEST(LiveRegistry, RegistrationLastsAsLongAsItsOwner) {
    LiveRegistry registry;
    struct Tracked {
        // The registration ends when this member is destroyed, so the registry must outlive the
        // object; here it is declared first.
        explicit Tracked(LiveRegistry& r) : live(r, this) {}
        LiveRegistration live;
    };
    LIVEHANDLE handle;
    {
        Tracked object(registry);
        handle = object.live.Handle();
        EXPECT_TRUE(registry.IsAlive(handle));
    }
    EXPECT_FALSE(registry.IsAlive(handle));
    EXPECT_EQ(registry.Count(), 0u);
}
