#include "thread_hooks.h"

#include "support/interpose/allocations.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> creation_fails{false};

using CreateFn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

// Looked up before any test: dlsym allocates on its first use.
const CreateFn real_create = reinterpret_cast<CreateFn>(dlsym(RTLD_NEXT, "pthread_create"));

}  // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *),
                              void *arg) {
  if (creation_fails.load()) return EAGAIN;
  // The C library keeps what it allocates for a thread (its TLS vector) with
  // its cached stack after the thread ends: that is not the caller's memory.
  zu::test::Unarmed unarmed;
  return real_create(thread, attr, start, arg);
}

namespace zu::test {

ThreadCreationFails::ThreadCreationFails() { creation_fails.store(true); }
ThreadCreationFails::~ThreadCreationFails() { creation_fails.store(false); }

}  // namespace zu::test
