#include "platform/ogl/SampleCount.h"

#include <string>

#include "platform/ogl/Api.h"
#include "platform/ogl/ExtensionManager.h"

namespace Tarn::OGL {

namespace {

/// The occlusion queries, of which OpenGL runs one at a time, and the version or extension that each needs.
struct OcclusionTarget {
    GLenum target;
    const char* name;
    int major, minor;
    const char* extension;
};

constexpr OcclusionTarget kOcclusionTargets[] = {
    {GL_SAMPLES_PASSED, "GL_SAMPLES_PASSED", 1, 5, "GL_ARB_occlusion_query"},
    {GL_ANY_SAMPLES_PASSED, "GL_ANY_SAMPLES_PASSED", 3, 3, "GL_ARB_occlusion_query2"},
    {GL_ANY_SAMPLES_PASSED_CONSERVATIVE, "GL_ANY_SAMPLES_PASSED_CONSERVATIVE", 4, 3, "GL_ARB_ES3_compatibility"},
};

/// A count cannot start while another occlusion query runs: beginning it would fail, and the count would read 0.
GLuint idleQuery() {
    for (const auto& [target, name, major, minor, extension] : kOcclusionTargets) {
        // Asking of a target that the context lacks would leave an error on the host's flag.
        if (!ExtensionManager::Instance().supports(major, minor, extension)) continue;
        GLint running = 0;
        glGetQueryiv(target, GL_CURRENT_QUERY, &running);
        if (running != 0) {
            throw Exception(std::string("the host's own ") + name +
                            " query is running, and OpenGL runs one occlusion query at a time: a kernel with loops "
                            "counts the samples that it draws through one of its own");
        }
    }
    return generateName(glGenQueries);
}

}  // namespace

SampleCount::SampleCount() : query_(idleQuery(), [](unsigned name) { glDeleteQueries(1, &name); }) {
    glBeginQuery(GL_SAMPLES_PASSED, query_.name());
}

SampleCount::~SampleCount() {
    if (bCounting_) glEndQuery(GL_SAMPLES_PASSED);
}

std::uint64_t SampleCount::finish() {
    if (bCounting_) glEndQuery(GL_SAMPLES_PASSED);
    bCounting_ = false;
    GLuint64 count = 0;
    glGetQueryObjectui64v(query_.name(), GL_QUERY_RESULT, &count);
    return count;
}

}  // namespace Tarn::OGL
