#pragma once

namespace Tarn::OGL {

/// What the current context can do. Without a context it can do nothing.
class ExtensionManager {
public:
    static const ExtensionManager& Instance();

    bool supportsHalfFiltering() const;
    /// The units that a fragment shader may sample from.
    int numberOfTextureUnits() const;
};

}  // namespace Tarn::OGL
