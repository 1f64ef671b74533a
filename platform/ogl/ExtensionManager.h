#pragma once

namespace Tarn::OGL {

/// What the current context can do, as its record keeps it. Without a context it can do nothing.
class ExtensionManager {
public:
    static const ExtensionManager& Instance();

    bool supportsHalfFiltering() const;
    /// The units that a fragment shader may sample from.
    int numberOfTextureUnits() const;
    /// Whether the context has OpenGL `major`.`minor`, or the extension that brings the feature to older versions.
    bool supports(int major, int minor, const char* extension) const;
    /// Whether the context has an extension that no version of OpenGL took in.
    bool supports(const char* extension) const;

    /// Ten times the major version, plus the minor one; 0 for OpenGL ES, whose versions number other things.
    int version() const;
};

}  // namespace Tarn::OGL
