#pragma once

/// Marks what the project's shared libraries export. Everything else in them is hidden.
#define KXUTIL_EXPORT __attribute__((visibility("default")))
