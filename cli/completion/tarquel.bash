# bash completion for tarquel                                  -*- shell-script -*-

_tarquel() {
    local cur prev
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="encrypt decrypt encrypt-string decrypt-string mac identify encode decode version help"

    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--help --version -V" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi
    local command=${COMP_WORDS[1]}
    local key="--key --key-text --key-file --key-env --iv --iv-text --iv-file --help"
    local opts
    case $command in
        help) ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur")); return ;;
        encrypt) opts="-m --mode $key -i --input -o --output --progress --quiet --force" ;;
        decrypt) opts="-m --mode $key -i --input -o --output --progress --quiet --lax-padding --expect" ;;
        encrypt-string | decrypt-string)
            opts="-m --mode $key -i --input -o --output --raw --lines --chain -z --null --keep-going --max-line"
            opts+=" --csv --no-header --delimiter"
            [[ $command == encrypt-string ]] && opts+=" --force" || opts+=" --lax-padding --expect" ;;
        mac) opts="$key -i --input" ;;
        identify) opts="$key -i --input --lines -z --null --max-line --csv --no-header --delimiter --json" ;;
        *) opts="--help" ;;
    esac

    case $prev in
        -m | --mode) COMPREPLY=($(compgen -W "ecb cbc cfb ofb" -- "$cur")); return ;;
        -i | --input | -o | --output | --key-file | --iv-file) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --key-env) COMPREPLY=($(compgen -v -- "$cur")); return ;;
        --key | --key-text | --iv | --iv-text | --max-line | --csv | --delimiter) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -F _tarquel tarquel
