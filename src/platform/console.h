#pragma once

#include "platform/text_encoding.h"

// Readies the standard streams for the dialogue and returns the encoding the
// console expects. Called once at start, after setlocale.
TextEncoding prepareConsole();
