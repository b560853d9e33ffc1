# The declared graph of the platform's families and of Foundation, written into the build as
# link-graph.txt for scripts/check-links.sh, which compares it with the symbols the built
# libraries really take from each other.
#
# link_graph_node(<target> ARCHIVE|OBJECTS <declared links...>): links that are no node of
# the graph (ICU, threads) are dropped when the file is written.
function(link_graph_node target kind)
  set_property(GLOBAL APPEND PROPERTY LINK_GRAPH_NODES ${target})
  set_property(GLOBAL PROPERTY LINK_GRAPH_KIND_${target} ${kind})
  set_property(GLOBAL PROPERTY LINK_GRAPH_LINKS_${target} ${ARGN})
endfunction()

# One line a node: name, its declared links among the nodes, its files (an archive, or the
# objects of an object library), the three parts apart by "|".
function(link_graph_write)
  get_property(nodes GLOBAL PROPERTY LINK_GRAPH_NODES)
  set(content "")
  foreach(node IN LISTS nodes)
    get_property(kind GLOBAL PROPERTY LINK_GRAPH_KIND_${node})
    get_property(links GLOBAL PROPERTY LINK_GRAPH_LINKS_${node})
    set(declared "")
    foreach(link IN LISTS links)
      if(link IN_LIST nodes)
        list(APPEND declared ${link})
      endif()
    endforeach()
    list(JOIN declared " " declared)
    if(kind STREQUAL "ARCHIVE")
      set(files "$<TARGET_FILE:${node}>")
    else()
      set(files "$<JOIN:$<TARGET_OBJECTS:${node}>, >")
    endif()
    string(APPEND content "${node}|${declared}|${files}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/link-graph.txt CONTENT "${content}")
endfunction()
