# Installs the browser test's npm packages into WORK_DIR as package-lock.json
# pins them, once: again only when the lock file changed.
#   cmake -D SOURCE_DIR=... -D WORK_DIR=... -P npm-install.cmake
file(MAKE_DIRECTORY ${WORK_DIR})
set(installed ${WORK_DIR}/node_modules/.package-lock.json)
if(EXISTS ${installed} AND NOT ${SOURCE_DIR}/package-lock.json IS_NEWER_THAN ${installed})
    return()
endif()
file(COPY ${SOURCE_DIR}/package.json ${SOURCE_DIR}/package-lock.json DESTINATION ${WORK_DIR})
find_program(NPM npm REQUIRED)
# No install scripts: puppeteer's would fetch a browser.
execute_process(COMMAND ${NPM} ci --no-audit --no-fund --ignore-scripts
    WORKING_DIRECTORY ${WORK_DIR} COMMAND_ERROR_IS_FATAL ANY)
