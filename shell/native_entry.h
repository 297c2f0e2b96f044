// The native library's entry point, called by the platform when the library is loaded, before
// the engine's application callbacks run.
#pragma once

void glimmora_native_entry();
