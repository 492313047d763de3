# The Windows tool under Wine: it starts, prints its usage without arguments, and stops at start-up
# with code 23 for a real run, as on any drive without a change journal (Wine's drives have none).
# cmake -DEMULATOR=<wine command, | between words> -DTOOL=<kestrel.exe> -DSCRATCH=<folder> -P ToolUnderWine.cmake
string(REPLACE "|" ";" emulator "${EMULATOR}")

execute_process(COMMAND ${emulator} ${TOOL} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 1 OR NOT out MATCHES "\nUSAGE: kestrel \\[-c <catalogs_directory>\\] \\[-d\\] <input_file> \\| -i <custom_input_file>")
  message(FATAL_ERROR "Without arguments: exit code ${code}, output:\n${out}\n${err}")
endif()

# A copy of its own, since the catalog store lives beside the executable.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH}/catalogs)
file(COPY ${TOOL} DESTINATION ${SCRATCH})
get_filename_component(name ${TOOL} NAME)
file(WRITE ${SCRATCH}/plain.exe "not an image")
execute_process(COMMAND ${emulator} winepath -w ${SCRATCH}/catalogs OUTPUT_VARIABLE catalogs
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT catalogs MATCHES "^[A-Za-z]:")
  message(FATAL_ERROR "winepath gave no drive path for ${SCRATCH}/catalogs: ${catalogs}")
endif()

# It stops at the first volume query Wine cannot answer: the volume name of the drive in its native
# form (Wine's GetVolumeNameForVolumeMountPointW refuses \??\Z:\ with 4390) or the change journal.
execute_process(COMMAND ${emulator} ${SCRATCH}/${name} -c ${catalogs} ${SCRATCH}/plain.exe
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(volume_query "(GetVolumeNameForVolumeMountPoint|FSCTL_QUERY_USN_JOURNAL) failed with error code [0-9]+")
if(NOT code EQUAL 23 OR NOT out MATCHES "^CertificateVerifier error 23 ${volume_query}$")
  message(FATAL_ERROR "A real run: exit code ${code}, output:\n${out}\n${err}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
