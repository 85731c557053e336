/*
 * Defines the OpenGL functions beyond version 1.1 as ordinary linkable functions that forward to
 * the driver. One macro list is expanded three times: into a pointer for each function, into the
 * forwarder that calls through it, and into the lookup that fills it. The pointers are shared by
 * the whole process and start out null, so the lookup has to succeed on a current context before a
 * forwarder is called. A new function needs only an entry in the list.
 */
#include "framework/wgl/gl_functions.h"

#include <windows.h>

// Makes glext.h declare the prototypes as well as the pointer types, so it must come before the GL
// headers. The definitions below are then compiled against those declarations, and an entry with a
// wrong result type or parameter list is rejected instead of corrupting a call.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>

// Every function the renderer and the backends call beyond OpenGL 1.1: result, name, parameters,
// arguments.
#define NIMBO_GL_FUNCTIONS(X)                                                                                     \
    X(void, glActiveTexture, (GLenum texture), (texture))                                                         \
    X(void, glAttachShader, (GLuint program, GLuint shader), (program, shader))                                   \
    X(void, glBindBuffer, (GLenum target, GLuint buffer), (target, buffer))                                       \
    X(void, glBindVertexArray, (GLuint array), (array))                                                           \
    X(void, glBlendEquation, (GLenum mode), (mode))                                                               \
    X(void, glBufferData, (GLenum target, GLsizeiptr size, const void* data, GLenum usage),                       \
      (target, size, data, usage))                                                                                \
    X(void, glCompileShader, (GLuint shader), (shader))                                                           \
    X(GLuint, glCreateProgram, (void), ())                                                                        \
    X(GLuint, glCreateShader, (GLenum type), (type))                                                              \
    X(void, glDeleteBuffers, (GLsizei n, const GLuint* buffers), (n, buffers))                                    \
    X(void, glDeleteProgram, (GLuint program), (program))                                                         \
    X(void, glDeleteShader, (GLuint shader), (shader))                                                            \
    X(void, glDeleteVertexArrays, (GLsizei n, const GLuint* arrays), (n, arrays))                                 \
    X(void, glEnableVertexAttribArray, (GLuint index), (index))                                                   \
    X(void, glGenBuffers, (GLsizei n, GLuint * buffers), (n, buffers))                                            \
    X(void, glGenVertexArrays, (GLsizei n, GLuint * arrays), (n, arrays))                                         \
    X(void, glGetProgramiv, (GLuint program, GLenum name, GLint * params), (program, name, params))               \
    X(void, glGetShaderiv, (GLuint shader, GLenum name, GLint * params), (shader, name, params))                  \
    X(GLint, glGetUniformLocation, (GLuint program, const GLchar* name), (program, name))                         \
    X(void, glLinkProgram, (GLuint program), (program))                                                           \
    X(void, glShaderSource, (GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length),     \
      (shader, count, string, length))                                                                            \
    X(void, glUniform1i, (GLint location, GLint v0), (location, v0))                                              \
    X(void, glUniform2f, (GLint location, GLfloat v0, GLfloat v1), (location, v0, v1))                            \
    X(void, glUseProgram, (GLuint program), (program))                                                            \
    X(void, glVertexAttribPointer,                                                                                \
      (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer),         \
      (index, size, type, normalized, stride, pointer))                                                           \
    X(void, glGenFramebuffers, (GLsizei n, GLuint * framebuffers), (n, framebuffers))                             \
    X(void, glDeleteFramebuffers, (GLsizei n, const GLuint* framebuffers), (n, framebuffers))                     \
    X(void, glBindFramebuffer, (GLenum target, GLuint framebuffer), (target, framebuffer))                        \
    X(void, glFramebufferTexture2D, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), \
      (target, attachment, textarget, texture, level))                                                            \
    X(GLenum, glCheckFramebufferStatus, (GLenum target), (target))

namespace {

// The driver's functions. One driver serves every context of the process here, so the pointers
// of the first context serve the later ones too; they are looked up again for each context all
// the same.
#define NIMBO_GL_POINTER(result, name, params, args) std::atomic<result(APIENTRY*) params> name##_driver{nullptr};
// The entry for glUseProgram becomes an atomic pointer named glUseProgram_driver, of type
// void(APIENTRY*)(GLuint). Being atomic, the pointers may be stored again for a new context while
// another thread is drawing through them.
NIMBO_GL_FUNCTIONS(NIMBO_GL_POINTER)
#undef NIMBO_GL_POINTER

// wglGetProcAddress answers some missing functions with small numbers instead of null.
PROC driver_function(const char* name) {
    // The lookup needs a current context and answers null without one. It also gives null for
    // functions of OpenGL 1.1, which the system library exports itself, so these must stay out of
    // the list.
    const PROC p = wglGetProcAddress(name);
    const auto value = reinterpret_cast<std::uintptr_t>(p);
    // Null is 0 and falls under the first test along with 1, 2 and 3; the second test catches the
    // value with all bits set. A result of 2 therefore counts as missing, and is never stored as a
    // pointer to call.
    return value <= 3 || value == static_cast<std::uintptr_t>(-1) ? nullptr : p;
}

}  // namespace

// C linkage and the APIENTRY convention give each definition the symbol and calling sequence that
// callers of the GL headers expect. Returning a void expression is valid in C++, so one macro
// serves functions with and without a result. Relaxed order is enough, since nothing but the
// pointer itself is passed between threads.
#define NIMBO_GL_FORWARD(result, name, params, args) \
    extern "C" result APIENTRY name params { return name##_driver.load(std::memory_order_relaxed) args; }
// For glUseProgram this gives a function that loads glUseProgram_driver and calls it with
// (program). The pointer is not tested on the way, which keeps the call short and makes a
// completed lookup a precondition.
NIMBO_GL_FUNCTIONS(NIMBO_GL_FORWARD)
#undef NIMBO_GL_FORWARD

namespace nimbo::wgl {

// Goes through the whole list even after a miss. A missing function keeps the pointer it had
// before, so on false the context must not be used for drawing; the context maker deletes it in
// that case.
bool load_gl_functions() {
    bool complete = true;
// The name is turned into a string for the lookup and pasted into the pointer's name for the
// store, so the two cannot drift apart. The cast goes through void* because compilers warn about a
// direct cast between unrelated function types.
#define NIMBO_GL_LOAD(result, name, params, args)                                                   \
    if (const PROC p = driver_function(#name)) {                                                    \
        name##_driver.store(reinterpret_cast<result(APIENTRY*) params>(reinterpret_cast<void*>(p)), \
                            std::memory_order_relaxed);                                             \
    } else {                                                                                        \
        complete = false;                                                                           \
    }
    NIMBO_GL_FUNCTIONS(NIMBO_GL_LOAD)
#undef NIMBO_GL_LOAD
    return complete;
}

}  // namespace nimbo::wgl
