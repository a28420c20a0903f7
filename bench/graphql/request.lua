-- One request per call: a GraphQL POST when the environment gives a body (with its bearer token), else a
-- plain GET of the path on the command line.
local body = os.getenv("KUV_BENCH_BODY") or ""
local token = os.getenv("KUV_BENCH_TOKEN") or ""
if body ~= "" then
  wrk.method = "POST"
  wrk.body = body
  wrk.headers["Content-Type"] = "application/json"
end
if token ~= "" then wrk.headers["Authorization"] = "Bearer " .. token end

local failures = 0

function response(status, headers, body)
  if status ~= 200 or string.find(body, '"errors"', 1, true) then
    failures = failures + 1
    if failures == 1 then io.stderr:write("unexpected answer: ", status, " ", string.sub(body, 1, 300), "\n") end
  end
end

-- Read by the driver: requests, errors, duration (us), mean and percentiles of latency (us).
function done(summary, latency, requests)
  local errors = summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status +
                 summary.errors.timeout
  io.write(string.format("RESULT %d %d %d %.1f %d %d %d %d\n", summary.requests, errors, summary.duration,
                         latency.mean, latency:percentile(50), latency:percentile(90), latency:percentile(99),
                         latency.max))
end
