# bash completion for trisolo-tools: its commands, each command's options, the values of the
# options that take one from a fixed list, and file names for the rest.
# Installed as share/bash-completion/completions/trisolo-tools, where bash-completion loads it
# the first time the command is completed; it also works sourced on its own.

_trisolo_tools() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # `--svg=chart.svg`: bash splits at the `=`, which belongs to neither word.
    if [[ $cur == = ]]; then
        cur=
    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    local commands="show export check eval curve play train serve help"
    local learning="--alfa --alpha --delta --gamma --epsilon"

    local i command= at=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} != -* ]]; then
            command=${COMP_WORDS[i]}
            at=$i
            break
        fi
    done
    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi

    local options
    case $command in
        show) options="--all --help" ;;
        export | check) options="--help" ;;
        eval) options="--blunders --suboptimal --gives-away --exit-code --help" ;;
        curve) options="--window --svg --help" ;;
        play) options="--opponent --first --show-values --learn $learning --help" ;;
        train)
            options="--learner --opponent --second $learning --chunk --max-games --seed --until"
            options+=" --help"
            ;;
        serve)
            options="--port --bind --allow-host --read-only --idle-minutes --no-token --learn"
            options+=" $learning --help"
            ;;
        help)
            if ((COMP_CWORD == at + 1)); then
                COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
            fi
            return
            ;;
        *) return ;;
    esac

    case $prev in
        --opponent)
            if [[ $command == train ]]; then
                COMPREPLY=($(compgen -W "sparring: noisy: minimax random" -- "$cur"))
                [[ ${COMPREPLY[0]-} == *: ]] && compopt -o nospace 2>/dev/null
            else
                COMPREPLY=($(compgen -W "q sarsa minimax random" -- "$cur"))
            fi
            return
            ;;
        --first)
            COMPREPLY=($(compgen -W "me agent random" -- "$cur"))
            return
            ;;
        --learner)
            COMPREPLY=($(compgen -W "q sarsa" -- "$cur"))
            return
            ;;
        --until)
            COMPREPLY=($(compgen -W "best certified" -- "$cur"))
            return
            ;;
        --svg) ;;
        --window | --chunk | --second | --max-games | --seed | --port | --bind | --allow-host | \
            --idle-minutes | --alfa | --alpha | --delta | --gamma | --epsilon | :)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    if declare -F _filedir >/dev/null; then
        _filedir
    else
        compopt -o filenames 2>/dev/null
        local IFS=$'\n'
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
    # Where a table is wanted, the files that runs keep beside one are no table: its lock, a
    # save's temporary file, the copies a save keeps, and the table serve keeps from before a
    # run from an empty table.
    if [[ $command != curve && $prev != --svg ]]; then
        local kept=() name
        for name in "${COMPREPLY[@]}"; do
            case ${name##*/} in
                *.lock | *.tmp | *.damaged | *.damaged.[0-9]* | *.changed | *.changed.[0-9]* | \
                    *.certified | *.before) [[ -d $name ]] && kept+=("$name") ;;
                *) kept+=("$name") ;;
            esac
        done
        COMPREPLY=("${kept[@]}")
    fi
}
complete -F _trisolo_tools trisolo-tools
