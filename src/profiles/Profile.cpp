#include "profiles/Profile.h"

void registerProfileMetaType()
{
    static const int id = qRegisterMetaType<Profile>("Profile");
    Q_UNUSED(id);
}

namespace {
// Registered before main so queued connections and QVariants work anywhere.
const bool registered = (registerProfileMetaType(), true);
}
