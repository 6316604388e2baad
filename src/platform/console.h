#pragma once

#include "platform/text_encoding.h"

#include <span>

// Takes the locale from the environment, readies the standard streams for the
// dialogue and returns the encoding the console takes: the locale's own where
// every one of the texts can be written in it. Called once at start.
TextEncoding prepareConsole(std::span<const char* const> texts);
