#pragma once

#include <span>
#include <string>

#include "platform/ogl/Object.h"

namespace Tarn::OGL {

/// A linked program of fragment shaders; vertices take the fixed-function path.
class Program : public Object {
public:
    /// Draws with the program, and lets its uniforms be set, for the length of a scope; then gives the host back the
    /// program that it was using.
    class Use : Scope {
    public:
        explicit Use(const Program& program);
        ~Use();

        // A name that the program lacks, or has optimised away, is passed over.
        void setUniform(const char* name, std::span<const float> components) const;
        /// Also for bools, and for samplers, whose value is a texture unit.
        void setUniform(const char* name, std::span<const int> components) const;
        void setUniform(const char* name, float value) const { setUniform(name, std::span(&value, 1)); }
        void setUniform(const char* name, int value) const { setUniform(name, std::span(&value, 1)); }
        /// A square matrix, column by column.
        void setUniformMatrix(const char* name, std::span<const float> elements) const;

    private:
        const Program& program_;
        unsigned hostsProgram_;
    };

    /// Throws `Exception` with the driver's log when a source does not compile or the program does not link.
    explicit Program(std::span<const std::string> fragmentSources);

    /// -1 for a name that the program lacks.
    int getUniformLocation(const char* name) const;
};

}  // namespace Tarn::OGL
