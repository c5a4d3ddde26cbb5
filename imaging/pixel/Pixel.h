#pragma once

// Transitional: include the topic headers directly.
#include "imaging/color/ColorOps.h"
#include "imaging/pixel/Arithmetic.h"
#include "imaging/pixel/Blend.h"
#include "imaging/pixel/ImageOps.h"
#include "imaging/pixel/Lut.h"
