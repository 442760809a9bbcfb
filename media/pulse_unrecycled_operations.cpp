// Sanitized builds only: libpulse's operations are never recycled.
//
// libpulse keeps each operation it releases on a free list and hands it to the next operation any
// library in the process makes. A leak report names the stack that first allocated a block, so an
// operation that a library drops without releasing it (GStreamer's pulse elements and Qt
// Multimedia's sound engine do, see scripts/lsan.supp) would be charged to whichever call made the
// block first, often ours. With no recycling every operation is allocated where it is made, and a
// leak names its owner. Linked into a program, these definitions come before libpulse's own and
// forward to them for every other free list.
#include <dlfcn.h>

#include <cstring>

namespace {

// A free list starts with its name, which for the operations' names the file and the list.
bool IsOperations(void* list) {
  const char* name = *static_cast<const char* const*>(list);
  return name != nullptr && std::strstr(name, "operation.c") != nullptr;
}

template <typename Function>
Function* Real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void* pa_flist_pop(void* list) {
  static auto* const real = Real<void*(void*)>("pa_flist_pop");
  return IsOperations(list) ? nullptr : real(list);
}

int pa_flist_push(void* list, void* element) {
  static auto* const real = Real<int(void*, void*)>("pa_flist_push");
  // Refused: the caller frees the operation.
  return IsOperations(list) ? -1 : real(list, element);
}

}  // extern "C"
