// Harness hooks that put a menu layer on the running screen on its own, so that each can be
// exercised without walking through the screens that normally create it.
#pragma once

void registerMenuTestHooks();
