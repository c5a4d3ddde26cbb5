#pragma once

// The 24-megapixel pictures the engine benchmarks run on (with the memcpy baseline).

#include "BenchSupport.h"
