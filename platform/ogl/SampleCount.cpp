#include "platform/ogl/SampleCount.h"

#include "platform/ogl/Api.h"

namespace Tarn::OGL {

SampleCount::SampleCount() : query_(generateName(glGenQueries), [](unsigned name) { glDeleteQueries(1, &name); }) {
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
