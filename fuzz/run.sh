#!/bin/bash
# Builds the libFuzzer targets with clang and the sanitizers (build-fuzz, beside the
# normal build) and runs them:
#   fuzz/run.sh TARGET SECONDS      one target for that long
#   fuzz/run.sh all SECONDS         every target in turn
#   fuzz/run.sh list                the targets
# Seeds come from the sample forms and documents, the tests' fixtures and files made by
# the build; new inputs collect in build-fuzz/corpus/TARGET, crashes in
# build-fuzz/findings/TARGET. FUZZ_JOBS (default 3) caps the build's parallel jobs;
# extra libFuzzer flags go in FUZZ_FLAGS.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FUZZ_BUILD_DIR:-$ROOT/build-fuzz}
BIN=$BUILD/bin
TARGETS="form_layout css_document edit_undo save_reopen lang_files envoyan_answers
postvane_reports zip_package pkcs7_message"

usage() {
    echo "usage: $0 TARGET|all SECONDS | list" >&2
    exit 2
}

# clang and its fuzzer runtime (Debian: clang, libclang-rt-<version>-dev).
install_tools() {
    if ! command -v clang++ >/dev/null; then
        apt-get install -y clang
    fi
    local probe
    probe=$(mktemp -d)
    printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
        >"$probe/probe.cpp"
    if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
        local version
        version=$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
        apt-get install -y "libclang-rt-$version-dev"
    fi
    rm -rf "$probe"
}

build() {
    install_tools
    if [ ! -f "$BUILD/build.ninja" ]; then
        CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DPROJECT_FUZZ=ON \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
            -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
    fi
    local names=()
    for t in "$@"; do names+=("fuzz_$t"); done
    cmake --build "$BUILD" -j "${FUZZ_JOBS:-3}" --target "${names[@]}"
}

program() {
    case $1 in
        envoyan_answers) echo "$BIN/gateway/fuzz_$1" ;;
        *) echo "$BIN/fuzz_$1" ;;
    esac
}

# Seed folders of a target (read only: the run adds its finds to its own corpus).
seeds() {
    local target=$1 made=$BUILD/seeds/$1
    rm -rf "$made"
    mkdir -p "$made"
    case $target in
        form_layout | save_reopen)
            echo "$ROOT/samples/forms"
            [ -d "$ROOT/core/layout/tests/fidelity" ] && echo "$ROOT/core/layout/tests/fidelity"
            # Forms that once found faults.
            if [ "$target" = form_layout ]; then echo "$ROOT/fuzz/regressions/form_layout"; fi
            ;;
        css_document)
            # Style sheets alone (applied to the sample article).
            cp "$ROOT/samples/documents/field-guide.css" "$made/"
            find "$ROOT" -path "$BUILD" -prune -o -name '*.css' -size -64k -print |
                while read -r f; do cp "$f" "$made/$(echo "$f" | md5sum | cut -c1-12).css"; done
            echo "$made"
            ;;
        edit_undo)
            # A form number, then commands.
            for i in $(seq 0 40); do
                head -c $((20 + i * 7)) /dev/urandom >"$made/random-$i"
            done
            printf '\x00\x00\x00\x05\x09\x01\x01\x00\x05\x00\x03\x0a\x0a' >"$made/table"
            echo "$made"
            # Inputs that once found faults (FUZZ_TRACE=1 prints their commands).
            echo "$ROOT/fuzz/regressions/edit_undo"
            ;;
        lang_files)
            FUZZ_WRITE_SEEDS=$made "$(program lang_files)" >/dev/null 2>&1 || true
            for f in "$BIN"/dicts/hyp___*.dat; do
                [ -f "$f" ] && { printf '\x01'; cat "$f"; } >"$made/$(basename "$f")"
            done
            echo "$made"
            ;;
        envoyan_answers | postvane_reports)
            # Answers in the envelope format of the gateway tests' stand-in.
            local ns="urn:velmaris:gateway:envelope:2.0"
            local head="<EnvoyanMessage xmlns=\"$ns\"><Header><MessageDetails><Class>CSSZ_RELDP</Class>"
            local tail="<ResponseEndPoint PollInterval=\"1\">https://gateway.invalid/submission</ResponseEndPoint><GatewayTimestamp>2026-01-02T03:04:05.678</GatewayTimestamp></MessageDetails></Header>"
            {
                printf '%s' "$head<Qualifier>acknowledgement</Qualifier><CorrelationID>ABC</CorrelationID>$tail<Body/></EnvoyanMessage>"
                printf '\0'
                printf '%s' "$head<Qualifier>response</Qualifier><CorrelationID>ABC</CorrelationID>$tail<Body><Result xmlns=\"urn:test:data\">ok</Result></Body></EnvoyanMessage>"
                printf '\0'
                printf '%s' "$head<Qualifier>response</Qualifier><CorrelationID>ABC</CorrelationID>$tail<Body/></EnvoyanMessage>"
            } >"$made/exchange"
            {
                printf '%s' "$head<Qualifier>error</Qualifier><CorrelationID>ABC</CorrelationID>$tail"
                printf '%s' "<GovTalkDetails><GovTalkErrors><Error><RaisedBy>Gateway</RaisedBy><Number>1002</Number><Type>fatal</Type><Text>Bad</Text></Error></GovTalkErrors></GovTalkDetails><Body/></EnvoyanMessage>"
            } >"$made/error"
            printf '\x01<Error xmlns="urn:velmaris:cssz:reldp:error:1.0"><Code>12</Code><Text>Refused</Text></Error>' >"$made/reldp"
            echo "$made"
            ;;
        zip_package)
            local work
            work=$(mktemp -d)
            cp "$ROOT/samples/forms/address-notice.fo" "$work/form.fo"
            printf 'short text\n' >"$work/note.txt"
            (cd "$work" && zip -q -X "$made/stored.zip" -0 note.txt && zip -q -X "$made/deflated.zip" form.fo note.txt &&
                zip -q -X -P password "$made/traditional.zip" note.txt &&
                7z a -bd -tzip -ppassword -mem=AES256 "$made/aes.zip" note.txt >/dev/null) || true
            rm -rf "$work"
            echo "$made"
            ;;
        pkcs7_message)
            local work
            work=$(mktemp -d)
            openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
                -subj "/CN=Fuzz Signer" -days 30 2>/dev/null
            printf 'signed content' >"$work/content"
            openssl cms -sign -nodetach -binary -in "$work/content" -signer "$work/cert.pem" \
                -inkey "$work/key.pem" -outform DER -out "$made/signed.p7m"
            openssl cms -sign -nodetach -binary -md sha1 -in "$work/content" -signer "$work/cert.pem" \
                -inkey "$work/key.pem" -outform DER -out "$made/signed-sha1.p7m"
            openssl cms -sign -binary -in "$work/content" -signer "$work/cert.pem" \
                -inkey "$work/key.pem" -outform DER -out "$made/detached.p7m"
            openssl cms -encrypt -binary -in "$work/content" -outform DER -out "$made/enveloped.p7m" \
                "$work/cert.pem"
            rm -rf "$work"
            echo "$made"
            ;;
    esac
}

run() {
    local target=$1 seconds=$2
    local corpus=$BUILD/corpus/$target findings=$BUILD/findings/$target
    mkdir -p "$corpus" "$findings"
    local folders=()
    while read -r folder; do folders+=("$folder"); done < <(seeds "$target")
    echo "== $target for ${seconds}s"
    # Without the leak checker, libFuzzer's own leak probe only runs inputs twice.
    local leaks=0
    case ${ASAN_OPTIONS:-} in *detect_leaks=1*) leaks=1 ;; esac
    # Undefined behaviour stops the run like a crash, so that its input is kept.
    UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1} \
    ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:allocator_may_return_null=1} \
    QT_QPA_PLATFORM=offscreen \
        "$(program "$target")" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 \
        -artifact_prefix="$findings/" -print_final_stats=1 -detect_leaks=$leaks ${FUZZ_FLAGS:-} \
        "$corpus" "${folders[@]}"
}

[ $# -ge 1 ] || usage
case $1 in
    list) echo $TARGETS ;;
    all)
        [ $# -eq 2 ] || usage
        # shellcheck disable=SC2086
        build $TARGETS
        for t in $TARGETS; do run "$t" "$2"; done
        ;;
    *)
        [ $# -eq 2 ] || usage
        case " $(echo $TARGETS) " in *" $1 "*) ;; *) usage ;; esac
        build "$1"
        run "$1" "$2"
        ;;
esac
