// A rectangular mask: graphics below this object draw only inside its UI rectangle (on screen,
// axis-aligned); masks below another mask clip to the overlap of both.
#pragma once

#include "platform/scene/Component.h"

namespace Platform {

class RectMask : public CloneableComponent<RectMask> {
public:
    std::string TypeName() const override;
};

}  // namespace Platform
