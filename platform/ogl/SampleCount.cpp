#include "platform/ogl/SampleCount.h"

#include "platform/ogl/Api.h"

namespace Tarn::OGL {

namespace {

/// A count cannot start while another runs, and would then give nothing.
GLuint idleQuery() {
    GLint running = 0;
    glGetQueryiv(GL_SAMPLES_PASSED, GL_CURRENT_QUERY, &running);
    if (running != 0) throw Exception("the host is counting samples passed already");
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
