// Runs a call on a thread of its own with a stack of `bytes` (1 MB, as a
// database server thread may have): a reader that recursed per tree level
// would overflow it.
#ifndef ZEL_TREE_SMALL_STACK_H
#define ZEL_TREE_SMALL_STACK_H

#include <pthread.h>

#include <functional>

#include <gtest/gtest.h>

inline void runOnSmallStack(const std::function<void()>& work, size_t bytes = 1 << 20) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes, bytes));
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    int created = pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(0, created);
    pthread_join(thread, nullptr);
}

#endif
