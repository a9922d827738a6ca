// The application module and its table of message loops per thread.
#include "shell/app_module.h"

#include <gtest/gtest.h>

#include <thread>

#include "shell/message_loop.h"

namespace kov {
namespace {

// Loops are kept per thread: before Init none can be added, and a thread can hold one loop and
// sees only its own. Term clears both the table and the initialised flag.
TEST(AppModuleTest, KeepsOneLoopPerThread) {
    CAppModuleEx module;
    CMessageLoop mainLoop, otherLoop;
    EXPECT_FALSE(module.AddMessageLoop(&mainLoop)) << "not initialised";
    ASSERT_TRUE(module.Init(RegisterModule("/opt/kov/bin/kov-udisk")));
    EXPECT_EQ(module.GetMainThreadId(), std::this_thread::get_id());
    EXPECT_EQ(module.GetModuleInstance(), module.GetResourceInstance());
    EXPECT_EQ(module.GetMessageLoop(), nullptr);
    EXPECT_TRUE(module.AddMessageLoop(&mainLoop));
    EXPECT_FALSE(module.AddMessageLoop(&otherLoop)) << "one loop per thread";
    EXPECT_EQ(module.GetMessageLoop(), &mainLoop);

    // A second thread starts with no loop and may add otherLoop even though the main thread holds
    // one. Removing it there leaves the main thread's entry in place.
    std::thread([&] {
        EXPECT_EQ(module.GetMessageLoop(), nullptr) << "the main thread's loop is not ours";
        EXPECT_TRUE(module.AddMessageLoop(&otherLoop));
        EXPECT_EQ(module.GetMessageLoop(), &otherLoop);
        EXPECT_TRUE(module.RemoveMessageLoop());
    }).join();

    EXPECT_EQ(module.GetMessageLoop(), &mainLoop);
    EXPECT_TRUE(module.RemoveMessageLoop());
    // A second remove fails because this thread's entry is already gone.
    EXPECT_FALSE(module.RemoveMessageLoop());
    EXPECT_EQ(module.GetMessageLoop(), nullptr);
    // Added again only so that Term is seen to drop it.
    module.AddMessageLoop(&mainLoop);
    module.Term();
    EXPECT_FALSE(module.IsInitialized());
    EXPECT_EQ(module.GetMessageLoop(), nullptr);
}

}  // namespace
}  // namespace kov
