// Writing a compiled statement's descriptor into the reply of a compile request: the
// default descriptor when the compile produced none, a single descriptor, the joined
// descriptor of a text of several statements, and the rewrite of the parameter entries for
// older clients. The reply area's capacity word is the client's; it is read, never written.
#pragma once

#include <cstdint>
#include <span>

namespace tavik::server::requests::descriptor_reply {

namespace code {
inline constexpr std::int32_t does_not_fit = -19053;     // "Output descriptor overflow"
inline constexpr std::int32_t bad_descriptor = -19085;   // "Invalid descriptor encountered on server"
inline constexpr std::int32_t type_not_supported = -10250;  // "Data type not supported"
}  // namespace code

// The 17-word descriptor of a statement without one: its class and the start and end of
// the compiled part of the text.
std::int32_t write_default(std::span<std::int32_t> reply, std::int32_t statement_class, std::int32_t start,
                           std::int32_t end, std::int32_t* needed);

// A single descriptor: as many words as fit. -19053 (reply word 0 := the capacity, `needed`
// := the descriptor's words) when it is longer than the reply.
std::int32_t copy_single(std::span<std::int32_t> reply, std::span<const std::int32_t> descriptor,
                         std::int32_t* needed);

// The descriptors of a text of several statements, in statement order, joined into one:
// the first one's header, the other ones' words after their first nine with their byte
// positions moved past the data of the descriptors before them, then every data part.
// Nothing is written when the joined descriptor does not fit (-19053, `needed` its words).
std::int32_t join(std::span<std::int32_t> reply, std::span<const std::span<const std::int32_t>> descriptors,
                  std::int32_t* needed);

// Rewrites the parameter entries of a single descriptor for a client of protocol level
// `protocol` (29 or below; later levels are left alone) and answers the status: `status`,
// or -10250 when a level-4 client meets a type it cannot take.
std::int32_t adapt_for_protocol(std::span<std::int32_t> reply, std::int32_t protocol, std::int32_t work_class,
                                std::int32_t status);

}  // namespace tavik::server::requests::descriptor_reply
