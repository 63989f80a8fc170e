// stb_image, the independent decoder that the image tests compare against.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
