#include "design/ThemePackLoader.h"

ThemePackLoader& ThemePackLoader::shared()
{
    static ThemePackLoader loader;
    return loader;
}
