#include "platform/ScopedCallback.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace kestrune {
namespace {

// What a receiver's callbacks saw, kept outside the receiver so that a call arriving after the
// receiver's destruction is counted instead of reaching it: the storage of a dead local is still
// there, and a memory checker alone does not see such a call.
struct Calls {
    bool alive = false;
    int made = 0;
    int late = 0;
};

class Receiver {
  public:
    explicit Receiver(Calls& calls) : calls(calls) { calls.alive = true; }
    ~Receiver() { calls.alive = false; }
    void Handle() { ++calls.made; }

  private:
    Calls& calls;
};

// The receiver's callback, counting (and stopping) a call that comes after its death.
std::function<void()> CallbackOf(Receiver& receiver, Calls& calls) {
    return [&receiver, &calls] {
        if (calls.alive)
            receiver.Handle();
        else
            ++calls.late;
    };
}

// An object whose destruction calls its slot, as the command-line session's Close calls the
// document's onReleasing.
struct Owner {
    std::function<void()> onClosing;
    ~Owner() {
        if (onClosing) onClosing();
    }
};

// The declaration order of the play command: the slot's owner, then the receiver, then the
// callback joining them. Installed plainly, the owner's last call reaches the dead receiver;
// through a ScopedCallback the slot is empty by then.
TEST(ScopedCallback, TheSlotIsEmptyBeforeTheReceiverDies) {
    for (const bool scoped : {false, true}) {
        SCOPED_TRACE(scoped ? "scoped" : "plain");
        Calls calls;
        {
            Owner owner;
            Receiver receiver(calls);
            std::optional<ScopedCallback<std::function<void()>>> connection;
            if (scoped)
                connection.emplace(owner.onClosing, CallbackOf(receiver, calls));
            else
                owner.onClosing = CallbackOf(receiver, calls);
            owner.onClosing();
        }
        EXPECT_EQ(calls.made, 1);
        EXPECT_EQ(calls.late, scoped ? 0 : 1);
    }
}

TEST(ScopedCallback, ResetAndMoveHandTheSlotOnOnce) {
    std::function<int(int)> slot;
    {
        ScopedCallback<std::function<int(int)>> outer;
        EXPECT_FALSE(outer);
        {
            ScopedCallback inner(slot, [](int x) { return x + 1; });
            ASSERT_TRUE(slot);
            EXPECT_EQ(slot(1), 2);
            outer = std::move(inner);
        }
        // The moved-from connection left the slot alone; the new owner still holds it.
        ASSERT_TRUE(slot);
        EXPECT_TRUE(outer);
        outer.reset();
        EXPECT_FALSE(slot);
        EXPECT_FALSE(outer);
        slot = [](int x) { return x; };  // someone else's callback, installed after the reset
    }
    EXPECT_TRUE(slot) << "a reset connection must not empty the slot again";
}

}  // namespace
}  // namespace kestrune
