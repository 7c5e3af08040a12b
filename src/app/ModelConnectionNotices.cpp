#include "app/ModelConnectionNotices.h"

ModelConnectionNotices& ModelConnectionNotices::shared()
{
    static ModelConnectionNotices notices;
    return notices;
}
