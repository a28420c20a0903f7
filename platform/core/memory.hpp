#pragma once

namespace platform {

// Large responses allocate and free megabytes per request. With glibc's defaults those blocks are mapped
// and unmapped, or trimmed back to the kernel, every time, and each request then pays page faults
// again; this keeps freed memory in the process for reuse. Call once, before threads start.
void KeepFreedMemory();

}  // namespace platform
