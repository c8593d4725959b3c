// The frame the scenes draw into.
#pragma once
#include "engine/image.h"

extern Image frameImage;
