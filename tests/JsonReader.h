#pragma once

// The tool's own strict JSON reader, for the tests' reading of what the tool prints.
#include "cli/JsonReader.h"

using cli::fromBase64;
using cli::JsonArray;
using cli::JsonMembers;
using cli::JsonReader;
using cli::JsonValue;
