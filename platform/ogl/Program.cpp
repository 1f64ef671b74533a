#include "platform/ogl/Program.h"

#include "platform/ogl/Api.h"

namespace Tarn::OGL {
namespace {

/// Shaders and programs report their status alike, through functions of their own.
void checkStatus(const Object& object, GLenum status, PFNGLGETSHADERIVPROC get, PFNGLGETSHADERINFOLOGPROC getLog,
                 const char* failure) {
    GLint bSucceeded = GL_FALSE;
    get(object.name(), status, &bSucceeded);
    if (bSucceeded) return;

    GLint length = 0;
    get(object.name(), GL_INFO_LOG_LENGTH, &length);
    std::string log(length, '\0');
    getLog(object.name(), length, &length, log.data());
    log.resize(length);
    throw Exception(failure + log);
}

Object compileFragmentShader(const std::string& source) {
    Object shader(glCreateShader(GL_FRAGMENT_SHADER), glDeleteShader);
    const char* pText = source.c_str();
    glShaderSource(shader.name(), 1, &pText, nullptr);
    glCompileShader(shader.name());
    checkStatus(shader, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, "the shader does not compile: ");
    return shader;
}

template <class T, class Setter>
void setVector(GLint location, std::span<const T> components, const Setter (&setters)[4]) {
    TARN_CHECK(!components.empty() && components.size() <= std::size(setters), "a uniform has 1 to 4 components");
    setters[components.size() - 1](location, 1, components.data());
}

}  // namespace

Program::Program(std::span<const std::string> fragmentSources) : Object(glCreateProgram(), glDeleteProgram) {
    label({GL_PROGRAM, glIsProgram});
    // An attached shader lives on, though deleted, until its program goes.
    for (const std::string& source : fragmentSources) glAttachShader(name(), compileFragmentShader(source).name());
    glLinkProgram(name());
    checkStatus(*this, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "the shader does not link: ");
}

int Program::getUniformLocation(const char* uniformName) const {
    return glGetUniformLocation(name(), uniformName);
}

Program::Use::Use(const Program& program)
    : program_(program), hostsProgram_(static_cast<GLuint>(getInteger(GL_CURRENT_PROGRAM))) {
    glUseProgram(program.name());
}

Program::Use::~Use() {
    // A program that the host deleted while using it is gone once another takes its place, and one whose last link
    // failed cannot be taken up again: either way the host is left with none, and with no error on its flag.
    GLint bLinked = GL_FALSE;
    if (glIsProgram(hostsProgram_)) glGetProgramiv(hostsProgram_, GL_LINK_STATUS, &bLinked);
    glUseProgram(bLinked ? hostsProgram_ : 0);
}

void Program::Use::setUniform(const char* name, std::span<const float> components) const {
    setVector(program_.getUniformLocation(name), components, {glUniform1fv, glUniform2fv, glUniform3fv, glUniform4fv});
}

void Program::Use::setUniform(const char* name, std::span<const int> components) const {
    setVector(program_.getUniformLocation(name), components, {glUniform1iv, glUniform2iv, glUniform3iv, glUniform4iv});
}

void Program::Use::setUniformMatrix(const char* name, std::span<const float> elements) const {
    const GLint location = program_.getUniformLocation(name);
    switch (elements.size()) {
        case 2 * 2: return glUniformMatrix2fv(location, 1, GL_FALSE, elements.data());
        case 3 * 3: return glUniformMatrix3fv(location, 1, GL_FALSE, elements.data());
        case 4 * 4: return glUniformMatrix4fv(location, 1, GL_FALSE, elements.data());
        default: TARN_FAIL("a matrix has 2 to 4 columns");
    }
}

}  // namespace Tarn::OGL
