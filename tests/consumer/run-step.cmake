# Runs one step of a consumer test; stops the test, naming the step, when it fails.
function(run what)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "consumer: ${what} failed (${status})")
    endif()
endfunction()
