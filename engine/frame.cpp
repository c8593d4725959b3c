#include "engine/frame.h"

Image frameImage;
