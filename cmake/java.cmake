# The JDK's tools and the Java programs of the tests and the demo, each
# compiled and packed into one jar: qv_add_java_jar(<target> <jar path> <sources...>).
find_program(JAVAC javac REQUIRED)
find_program(JLINK jlink REQUIRED)
find_program(QV_JAR jar HINTS ${QV_JDK_HOME}/bin REQUIRED)
function(qv_add_java_jar target jar)
  get_filename_component(out ${jar} DIRECTORY)
  get_filename_component(name ${jar} NAME_WE)
  add_custom_command(
    OUTPUT ${jar}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}/${name}-classes
    COMMAND ${JAVAC} --release 11 -d ${out}/${name}-classes ${ARGN}
    COMMAND ${QV_JAR} cf ${jar} -C ${out}/${name}-classes .
    DEPENDS ${ARGN}
    COMMENT "javac: ${name}"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${jar})
endfunction()
